Option Explicit
sub s8C000000()
Rgp = &h8C010000
Rgp = Rgp - 22336
Rsp = &h8C010000
Rsp = Rsp - 16
save_c0(12), 0
:Rt9 = &h8C00009C:
goto n_00009C
end sub '000000
'------------------
sub s8C000024()
Rt0 = load_c0(12)
Rt0 = bin32s(Rt0,"&","FFFFFFFE")
save_c0(12), Rt0
end sub '000024
'------------------
sub s8C00003C()
Rt0 = load_c0(12)
Rt0 = bin32(Rt0,"|",1)
save_c0(12), Rt0
end sub '00003C
'------------------
sub s8C000050()
Rt0 = Ra0
n_000054:
Rt0 = Rt0 - 1
if(Rt0 > 0)then goto n_000054 '//LOOP?
end sub '000050
'------------------
sub t8C00009C()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
call s8C000024
:Ra0 = &h8C0025F0:
call s8C00185C
:Ra0 = 13:
call s8C00183C
:Ra0 = 10:
call s8C00183C
Ra0 = Rsp + &h10
call s8C000120
:Ra0 = &h8C002600:
call s8C00185C
:Ra0 = 1000:
call s8C000050
call s8C00003C
Rs0 = 3
n_0000F8:
Ra0 = Rs0
call s8C00254C
Rs0 = Rs0 - 1
if(Rs0 >= 0)then goto n_0000F8 '//LOOP?
stop: 'call sAC010000
n_000118:
stop: goto n_000118 '//STOP?
end sub '00009C
'------------------
sub s8C000120()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
Rt0 = load_wd32(Rs0)
Rt1 = load_wd32(Rs0 + &h0004)
Rt2 = load_sign_wd16(Rs0 + &h0008)
Rt3 = load_wd16(Rs0 + &h000A)
Rt4 = load_sign_byte(Rs0 + &h000C)
Rt5 = load_byte(Rs0 + &h000D)
Rt6 = Rt0 + 5 '//(overflow)
Rt7 = Rt0 - Rt1 '//(overflow)
Rt6 = Rt6 - Rt7
Rt7 = Rt2 + Rt3
Rt2 = bin32r(Rt0,"&",Rt1)
Rt3 = bin32r(Rt0,"|",Rt1)
Rt4 = bin32r(Rt4,"^",Rt5)
Rt5 = bin_dop(Rt4)
Rt2 = bin32(Rt2,"&",7)
Rt3 = bin32s(Rt3,"|","0100")
Rt4 = bin32s(Rt4,"^","03FF")
Rt2 = (Rt2 * 4) : if(Rt2 < 0) then stop
Rt3 = int(Rt3 / 65536) : if(Rt3 < 0) then stop
Rt4 = int(Rt4 / 8) : if(Rt4 < 0) then stop
Rt5 = bin32r(Rt0,"<<",Rt1)
Rt6 = bin32r(Rt0,">>",Rt1)
Rt7 = bin32r(Rt0,">>A",Rt1)
Rt2 = iif(Rt0 < Rt1,1,0) '//(sign)
Rt3 = iif(Rt0 < Rt1,1,0)
Rt4 = iif(Rt0 < -5,1,0) '//(sign)
Rt5 = iif(Rt1 < 100,1,0)
mult64 Rt0, Rt1 '//(sign)
''//Rhi = 0 '//Rlo = Rt0 * Rt1 '//(sign)
Rt6 = Rlo
Rt7 = Rhi
mult64 Rt2, Rt3
''//Rhi = 0 '//Rlo = Rt2 * Rt3
mult64 Rhl + Rt0, Rt1 '//(sign)
''//Rhi = 0 '//Rlo = Rhl + Rt0 * Rt1 '//(sign)
Rt2 = Rlo
Rhi = Rt4
Rlo = Rt5
Rhi = Rt6 mod Rt7 '//(sign)
Rlo = int(Rt6 / Rt7) '//(sign)
if(Rt7 <> 0)then goto n_0001D0
stop 'break? &h1C0
n_0001D0:
Rt3 = Rlo
Rhi = Rt3 mod Rt1
Rlo = int(Rt3 / Rt1)
Rt4 = Rhi
Rt2 = iif(Rt4 = 0,Rt3,Rt2)
Rt3 = iif(Rt5 <> 0,Rt4,Rt3)
save_byte(Rs0 + &h0010),Rt2
save_wd16(Rs0 + &h0012),Rt3
save_wd32(Rs0 + &h0014),Rt4
Rt0 = load_c0(12)
Rt0 = bin32(Rt0,"|",1)
save_c0(12), Rt0
Rt1 = (256 * 8) : if(&h0100 < 0) then stop ''//???
Rt0 = 5
Rt2 = int(5 / 2) : if(5 < 0) then stop ''//???
Rt2 = Rt2 + Rt1
Rt3 = 0
Save_wd32(Rsp + &h00),0
Rt4 = load_byte(Rsp + &h00)
Rt5 = Rsp + &h00
save_byte(Rt5 + &h0001),Rt4
:Rt0 = 5: :Rt3 = 0:
if(Rt6 <= 0)then goto n_000230
Rt6 = Rt6 + 1
n_000230:
if(Rt6 > 0)then goto n_00023C
Rt6 = Rt6 + 1
n_00023C:
if(Rt6 < 0)then goto n_000248
Rt6 = Rt6 + 1
n_000248:
if(Rt6 >= 0)then goto n_000254
Rt6 = Rt6 + 1
n_000254:
Rs1 = 8
n_000258:
save_wd32(Rs0 + &h0018),Rs1
Rat = Rs1
Rs1 = Rs1 - 1
if(Rat <> 0)then goto n_000258 '//LOOP?
Rt9 = load_wd32(Rs0 + &h001C)
stop 'call_tabl Rt9
:Ra0 = 13:
call s8C00183C
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
:Rv0 = 3:
end sub '000120
'------------------
sub s8C00183C()
Rt1 = &hA8000000
n_001840:
Rt0 = load_byte(Rt1 + &h1016)
Rt0 = int(Rt0 / 64) : if(Rt0 < 0) then stop
Rt0 = bin32(Rt0,"&",1)
if(Rt0 = 0)then goto n_001840 '//LOOP?
save_byte(Rt1 + &h1015),Ra0
end sub '00183C
'------------------
sub s8C00185C()
Rsp = Rsp - 24
Save_wd32(Rsp + &h14),Rra
Save_wd32(Rsp + &h10),Rs0
Rs0 = Ra0
Ra0 = load_byte(Rs0)
if(Ra0 = 0)then goto n_00188C
n_001878:
Rs0 = Rs0 + 1
call s8C00183C
Ra0 = load_byte(Rs0)
if(Ra0 <> 0)then goto n_001878 '//LOOP?
n_00188C:
Rra = Load_wd32(Rsp + &h14)
Rs0 = Load_wd32(Rsp + &h10)
Rsp = Rsp + 24
end sub '00185C
'------------------
sub s8C00254C()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
Rt0 = iif(Rs0 < 4,1,0)
if(Rt0 = 0)then goto n_0025E0
Rt1 = (Rs0 * 4) : if(Rs0 < 0) then stop
Rt2 = &h8C002A00 + Rt1
Rt9 = load_wd32(Rt2)
stop 'goto_tabl Rt9
n_002588:
Rs1 = Rs0 + 1
:Ra0 = 3:
call s8C00183C
save_wd32(&h8C00FD00),Rs1
goto n_0025AC
n_00259C:
Rs1 = Rs0 + 2
:Ra0 = 13:
call s8C000050
save_wd32(&h8C003448),Rs1
n_0025AC:
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
exit sub
n_0025C0:
Rs1 = Rs0 + 4
:Ra0 = 33:
call s8C00183C
save_wd32(&h8C010750),Rs1
goto n_0025AC
T_0025D4:
Rs1 = Rs0 + 3
save_wd32(&h8C00780C),Rs1
goto n_0025AC
n_0025E0:
:Rv0 = -1:
goto n_0025AC
end sub '00254C
'------------------
sub t8C0025E8()
end sub
