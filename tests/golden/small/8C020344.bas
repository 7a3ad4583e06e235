Option Explicit
'-----------------------------
sub s8C020344()
Rsp = Rsp - 48
Save_wd32(Rsp + &h2C),Rra
Save_wd32(Rsp + &h28),Rs0
Save_wd32(Rsp + &h24),Rs1
Save_wd32(Rsp + &h20),Rs2
Save_wd32(Rsp + &h1C),Rs3
Save_wd32(Rsp + &h18),Rs4
Rs1 = Ra0
Rs2 = Ra1
Rs3 = Ra2
Rs4 = Ra3
Rs0 = Load_wd32(Rsp + &h40)
Ra0 = Rs0
call s8C001860
n_020384:
Ra0 = load_byte(Rs0)
if(Ra0 = 0)then goto n_0203B4
Save_wd32(Rsp + &h10),Rs4
Ra1 = Rs1
Ra2 = Rs2
Ra3 = Rs3
Rs0 = Rs0 + 1
call s8C0103DC
Rs1 = Rs1 + Rv0
goto n_020384
n_0203B4:
Ra0 = Rs3
call s8C010380
Rv0 = Rs2 + Rv0
Rra = Load_wd32(Rsp + &h2C)
Rs0 = Load_wd32(Rsp + &h28)
Rs1 = Load_wd32(Rsp + &h24)
Rs2 = Load_wd32(Rsp + &h20)
Rs3 = Load_wd32(Rsp + &h1C)
Rs4 = Load_wd32(Rsp + &h18)
Rsp = Rsp + 48
end sub '020344
'-----------------------------
sub s8C0103DC()
Rsp = Rsp - 48
Save_wd32(Rsp + &h2C),Rra
Save_wd32(Rsp + &h28),Rs0
Save_wd32(Rsp + &h24),Rs1
Save_wd32(Rsp + &h20),Rs2
Save_wd32(Rsp + &h1C),Rs3
Save_wd32(Rsp + &h18),Rs4
Save_wd32(Rsp + &h14),Rs5
Rs0 = Ra1
Rs1 = Ra2
Rs5 = Ra3
Rs2 = Load_wd32(Rsp + &h40)
Ra1 = Ra3
call s8C01038C
Rs3 = Rv0
Rs4 = 8
n_01041C:
Rt0 = load_byte(Rs3)
Ra0 = Rs0
n_010424:
Rt1 = bin32(Rt0,"&",1)
Save_wd32(Rsp + &h10),Rt0
if(Rt1 = 0)then goto n_01043C
Ra1 = Rs1
Ra2 = Rs2
call s8C0103B8
n_01043C:
Rt0 = Load_wd32(Rsp + &h10)
Ra0 = Ra0 + 1
Rt0 = int(Rt0 / 2) : if(Rt0 < 0) then stop
if(Rt0 <> 0)then goto n_010424
Rs3 = Rs3 + 1
Rs1 = Rs1 + 1
Rs4 = Rs4 - 1
if(Rs4 > 0)then goto n_01041C
Ra0 = Rs5
call s8C010380
Rra = Load_wd32(Rsp + &h2C)
Rs0 = Load_wd32(Rsp + &h28)
Rs1 = Load_wd32(Rsp + &h24)
Rs2 = Load_wd32(Rsp + &h20)
Rs3 = Load_wd32(Rsp + &h1C)
Rs4 = Load_wd32(Rsp + &h18)
Rs5 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 48
:Rv0 = 8:
end sub '0103DC
'-----------------------------
sub s8C010380()
Rv0 = load_byte(Ra0 + &h0001)
end sub '010380
'-----------------------------
sub s8C01038C()
Rt0 = load_byte(Ra1)
Rt1 = load_byte(Ra1 + &h0001)
mult64 Rt0, Rt1 '//(sign)
''//Rhi = 0 '//Rlo = Rt0 * Rt1 '//(sign)
Rt2 = Rlo
Rt2 = int(Rt2 / 8) : if(Rt2 < 0) then stop
Ra0 = Ra0 - 32
mult64 Ra0, Rt2 '//(sign)
''//Rhi = 0 '//Rlo = Ra0 * Rt2 '//(sign)
Rt3 = Rlo
Rv0 = Ra1 + Rt3
Rv0 = Rv0 + 8
end sub '01038C
'-----------------------------
sub s8C0103B8()
Rt1 = (Ra1 * 256) : if(Ra1 < 0) then stop
Rt2 = (Ra1 * 64) : if(Ra1 < 0) then stop
Rt1 = Rt1 + Rt2
Rt1 = Rt1 + Ra0
Rt1 = (Rt1 * 2) : if(Rt1 < 0) then stop
Rt1 = Rt1 + &hA4000000
save_wd16(Rt1),Ra2
end sub '0103B8
