Option Explicit
sub s8C010000()
Rgp = &h8C190000
Rgp = Rgp + 7280
Rsp = &h8C200000
Rsp = Rsp - 16
save_c0(12), 0
call s8C01003C
:Ra0 = 1:
call s8C01049C
n_010024:
call s8C0100A8
Ra0 = Rv0
call s8C0100B8
stop: goto n_010024 '//STOP?
end sub '010000
'------------------
sub s8C01003C()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Rt0 = load_c0(12)
Rt0 = bin32s(Rt0,"&","FFFFFFFE")
save_c0(12), Rt0
Rs0 = load_c0(9)
save_wd32(&h8C18BB48),Rs0
:Ra0 = 0: :Ra1 = &h8C010158:
call s8C0100F8
:Ra0 = 1: :Ra1 = &h8C0101A0:
call s8C0100F8
:Ra0 = 2: :Ra1 = &h8C0101C4:
call s8C0100F8
Ra0 = Rsp + &h10
call s8C010210
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rsp = Rsp + 32
end sub '01003C
'------------------
sub s8C0100A8()
Rv0 = load_byte(&hA8002004)
Rv0 = bin32s(Rv0,"&","07FF")
end sub '0100A8
'------------------
sub s8C0100B8()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Rs0 = Ra0
Ra0 = bin32(Rs0,"&",7)
call s8C0F69D4
Ra0 = Rs0
call s8C010990
Ra0 = Rs0
call s8C010AB8
Ra0 = Rs0
call s8C010BDC
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rsp = Rsp + 32
end sub '0100B8
'------------------
sub s8C0100F8()
Rt0 = (Ra0 * 4) : if(Ra0 < 0) then stop
Rt1 = &h8C19614C + Rt0
save_wd32(Rt1),Ra1
end sub '0100F8
'------------------
sub s8C01010C()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = 3
n_010120:
Rt0 = (Rs0 * 4) : if(Rs0 < 0) then stop
Rt1 = &h8C19614C + Rt0
Rt9 = load_wd32(Rt1)
Ra0 = Rs0
stop 'call_tabl Rt9
Rs0 = Rs0 - 1
if(Rs0 >= 0)then goto n_010120 '//LOOP?
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
end sub '01010C
'------------------
sub t8C010158()
Rt5 = (Ra0 * 2) : if(Ra0 < 0) then stop
Rt7 = Ra0 + 46
Rv1 = Rt7 + 30
if(Rt7 >= 0)then goto n_010180
Rt3 = Ra0 + 30
if(Ra0 <= 0)then goto n_010178
Rt0 = Rt3 + 186
Rt1 = load_wd16(Rv1 + &h0034)
n_010178:
Rt6 = load_wd16(&h8C198BDA)
Rt4 = bin32r(Rt5,"|",Rt0)
n_010180:
save_wd32(&h8C196068),32960
Rt0 = load_wd16(&h8C14A372)
Rt1 = bin32s(Rv1,"&","1000")
end sub '010158
'------------------
sub t8C0101A0()
Rt3 = Ra0 + 55108
Rt0 = Rt3 + Rt3
Rt6 = bin32r(Rt3,">>",Ra0)
save_wd16(&h8C18A094),Rt0
save_wd32(&h8C19689C),Rt6
Rt1 = (Rt0 * 65536) : if(Rt0 < 0) then stop
end sub '0101A0
'------------------
sub t8C0101C4()
Rt3 = bin32r(Ra0,"|",Ra0)
if(Rt3 <= 0)then goto n_0101E0
Rv1 = iif(Ra0 < Rt3,1,0) '//(sign)
Rt0 = Rt3 + Ra0
:Rt7 = 8:
goto n_0101F0
n_0101E0:
if(Rt3 <> Rt0)then goto n_0101F0
Rt4 = load_sign_byte(&h8C18C740)
Rt2 = bin32(Rt4,"&",7)
n_0101F0:
Rt5 = load_wd16(Rt3 + &h002E)
Rt1 = Rt0 + 20
Rt6 = load_sign_wd16(&h8C18A9D8)
mult64 Rt1, Ra0
''//Rhi = 0 '//Rlo = Rt1 * Ra0
Rt1 = Rlo
end sub '0101C4
'------------------
sub s8C010210()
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
if(Rt7 <> 0)then goto n_0102C0
stop 'break? &h1C0
n_0102C0:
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
if(Rt6 <= 0)then goto n_010320
Rt6 = Rt6 + 1
n_010320:
if(Rt6 > 0)then goto n_01032C
Rt6 = Rt6 + 1
n_01032C:
if(Rt6 < 0)then goto n_010338
Rt6 = Rt6 + 1
n_010338:
if(Rt6 >= 0)then goto n_010344
Rt6 = Rt6 + 1
n_010344:
Rs1 = 8
n_010348:
save_wd32(Rs0 + &h0018),Rs1
Rat = Rs1
Rs1 = Rs1 - 1
if(Rat <> 0)then goto n_010348 '//LOOP?
Rt9 = load_wd32(Rs0 + &h001C)
stop 'call_tabl Rt9
:Ra0 = 13:
call s8C0100F8
Rv0 = Rs0
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
end sub '010210
'------------------
sub t8C010380()
Rv0 = load_byte(Ra0 + &h0001)
end sub '010380
'------------------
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
'------------------
sub s8C0103B8()
Rt1 = (Ra1 * 256) : if(Ra1 < 0) then stop
Rt2 = (Ra1 * 64) : if(Ra1 < 0) then stop
Rt1 = Rt1 + Rt2
Rt1 = Rt1 + Ra0
Rt1 = (Rt1 * 2) : if(Rt1 < 0) then stop
Rt1 = Rt1 + &hA4000000
save_wd16(Rt1),Ra2
end sub '0103B8
'------------------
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
'------------------
sub s8C01049C()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Rs0 = Ra0
:Ra0 = 0:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 8: :Ra1 = 8: :Ra2 = &h8C0F90C0: :Ra3 = 65535:
call s8C020344
call s8C01010C
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rsp = Rsp + 32
end sub '01049C
'------------------
sub s8C0104F0()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
:Ra0 = &h8C14A460:
call s8C001860
Save_wd32(Rsp + &h10),1
:Ra0 = &h8C110F30: :Ra1 = 24576: :Ra2 = 0: :Ra3 = 0:
call s8C05A44C
:Ra0 = &h8C1408FC: :Ra1 = 9152: :Ra2 = 1:
call s8C09C104
:Ra0 = 0:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 16: :Ra1 = 40: :Ra2 = &h8C0F90C0: :Ra3 = 65535:
call s8C020344
Rt6 = load_byte(&h8C14A3BE)
Rt0 = Rs0 - 112
:Ra0 = 1:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 24: :Ra1 = 60: :Ra2 = &h8C0FD0D0: :Ra3 = 0:
call s8C020344
:Rt1 = 47:
goto n_0105C4
n_0105B4:
Rt2 = load_wd32(&h8C18B1B4)
save_wd16(Rs0 + &h0038),Rv0
Rv1 = bin_dop(Rt2)
Rt1 = Rt1 - 1
n_0105C4:
if(Rt1 <> 0)then goto n_0105B4
Rt3 = bin32s(Rv0,"&","0FFF")
:Ra0 = 2:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 32: :Ra1 = 80: :Ra2 = &h8C1010E0: :Ra3 = 2016:
call s8C020344
Rt3 = Rv0 + 28
if(Rv0 >= 0)then goto n_010608
Rt7 = load_wd32(Rs0 + &h0030)
Rt1 = Rt3 - Rt7
Rt4 = (Rs0 * 256) : if(Rs0 < 0) then stop
n_010608:
Rt5 = Rs0
:Ra0 = 10:
call s8C00183C
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
:Rv0 = 3:
end sub '0104F0
'------------------
sub s8C010634()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
:Ra0 = &h8C14A46C:
call s8C001860
Save_wd32(Rsp + &h10),1
:Ra0 = &h8C116FA8: :Ra1 = 21616: :Ra2 = 0: :Ra3 = 0:
call s8C05A44C
:Ra0 = &h8C142D38: :Ra1 = 12272: :Ra2 = 1:
call s8C09C104
:Ra0 = 3:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 16: :Ra1 = 40: :Ra2 = &h8C0FD0D0: :Ra3 = 65535:
call s8C020344
Rt0 = bin32(Rs0,">>",24)
Rt6 = Rs0
:Ra0 = 4:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 24: :Ra1 = 60: :Ra2 = &h8C1010E0: :Ra3 = 0:
call s8C020344
save_byte(&h8C19872C),Rs0
Rt7 = load_wd16(&h8C14A298)
:Ra0 = 5:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 32: :Ra1 = 80: :Ra2 = &h8C1037F0: :Ra3 = 2016:
call s8C020344
if(Rs0 <> 0)then goto n_01072C
Rt3 = Rv0 - Rs0
Rv0 = iif(Rs0 <> 0,Rt3,Rv0)
Rt7 = bin32r(Rs0,"|",Rt3)
Rt0 = bin32r(Rs0,"|",Rt7)
n_01072C:
Rt4 = Rt7 + 10
if(Rt7 = 0)then goto n_010738
Rt2 = bin32(Rt0,"|",7)
n_010738:
:Ra0 = 10:
call s8C00183C
Rv0 = Rs0
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
end sub '010634
'------------------
sub s8C010760()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
:Ra0 = &h8C14A478:
call s8C001860
Save_wd32(Rsp + &h10),1
:Ra0 = &h8C11C458: :Ra1 = 60272: :Ra2 = 0: :Ra3 = 0:
call s8C05A44C
:Ra0 = &h8C145D34: :Ra1 = 16288: :Ra2 = 1:
call s8C09C104
:Ra0 = 6:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 16: :Ra1 = 40: :Ra2 = &h8C1010E0: :Ra3 = 65535:
call s8C020344
save_wd32(&h8C18EF2C),30750
Rv1 = load_wd32(&h8C198A3C)
:Ra0 = 7:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 24: :Ra1 = 60: :Ra2 = &h8C1037F0: :Ra3 = 0:
call s8C020344
Rt5 = bin32r(Rv0,"^",Rs0)
save_byte(&hA8001016),Rt5
:Ra0 = 8:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 32: :Ra1 = 80: :Ra2 = &h8C103940: :Ra3 = 2016:
call s8C020344
Rt0 = load_wd32(&h8C14A1D4)
Rv1 = bin_dop(Rv0)
:Ra0 = 10:
call s8C00183C
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
:Rv0 = 3:
end sub '010760
'------------------
sub s8C010878()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
:Ra0 = &h8C14A484:
call s8C001860
Save_wd32(Rsp + &h10),1
:Ra0 = &h8C12AFFC: :Ra1 = 19344: :Ra2 = 0: :Ra3 = 0:
call s8C05A44C
:Ra0 = &h8C1408FC: :Ra1 = 9152: :Ra2 = 1:
call s8C09C104
:Ra0 = 9:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 16: :Ra1 = 40: :Ra2 = &h8C1037F0: :Ra3 = 65535:
call s8C020344
save_byte(Rs0 + &h002F),Rv0
Rt4 = Rs0
:Ra0 = 10:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 24: :Ra1 = 60: :Ra2 = &h8C103940: :Ra3 = 0:
call s8C020344
Rt3 = Rs0 - 57263
Rt0 = (Rv0 * 4) : if(Rv0 < 0) then stop
:Ra0 = 11:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 32: :Ra1 = 80: :Ra2 = &h8C108950: :Ra3 = 2016:
call s8C020344
if(Rv0 <= 0)then goto n_010964
Rt2 = bin32r(Rs0,"^",Rv0)
Rt7 = iif(Rt2 < Rs0,1,0) '//(sign)
n_010964:
Rt0 = load_sign_byte(Rs0 + &h0038)
:Ra0 = 10:
call s8C00183C
Rv0 = Rs0
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
end sub '010878
'------------------
sub s8C010990()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
:Ra0 = &h8C14A494:
call s8C001860
Save_wd32(Rsp + &h10),1
:Ra0 = &h8C12FBC0: :Ra1 = 18864: :Ra2 = 0: :Ra3 = 0:
call s8C05A44C
:Ra0 = &h8C142D38: :Ra1 = 12272: :Ra2 = 1:
call s8C09C104
:Ra0 = 12:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 16: :Ra1 = 40: :Ra2 = &h8C103940: :Ra3 = 65535:
call s8C020344
Rt3 = load_sign_wd16(&h8C192E6E)
Rt1 = load_byte(&h8C197DF6)
:Ra0 = 13:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 24: :Ra1 = 60: :Ra2 = &h8C108950: :Ra3 = 0:
call s8C020344
Rt5 = load_wd32(Rs0 + &h0034)
save_wd32(Rs0 + &h0014),Rv0
:Ra0 = 14:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 32: :Ra1 = 80: :Ra2 = &h8C0F90C0: :Ra3 = 2016:
call s8C020344
Rt4 = 43
n_010A6C:
Rt2 = load_byte(&h8C196803)
Rt6 = load_wd32(&h8C14A1B8)
Rt5 = Rt2
Rat = Rt4
Rt4 = Rt4 - 1
if(Rat <> 0)then goto n_010A6C '//LOOP?
Rt4 = Rt5 - 1076
:Ra0 = 10:
call s8C00183C
Rv0 = Rs0
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
end sub '010990
'------------------
sub s8C010AB8()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
:Ra0 = &h8C14A4A0:
call s8C001860
Save_wd32(Rsp + &h10),1
:Ra0 = &h8C1345D0: :Ra1 = 21040: :Ra2 = 0: :Ra3 = 0:
call s8C05A44C
:Ra0 = &h8C145D34: :Ra1 = 16288: :Ra2 = 1:
call s8C09C104
:Ra0 = 15:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 16: :Ra1 = 40: :Ra2 = &h8C108950: :Ra3 = 65535:
call s8C020344
if(Rs0 <= 0)then goto n_010B50
Rs0 = iif(Rv0 <> 0,Rv0,Rs0)
save_wd16(&h8C18F8EA),Rv0
goto n_010B58
n_010B50:
Rt7 = (Rv0 * 16) : if(Rv0 < 0) then stop
Rv1 = Rv0 - Rs0
n_010B58:
Rt4 = load_byte(&h8C199091)
:Ra0 = 16:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 24: :Ra1 = 60: :Ra2 = &h8C0F90C0: :Ra3 = 0:
call s8C020344
save_byte(Rs0 + &h001E),Rv0
save_wd32(Rs0 + &h002C),Rv0
:Ra0 = 17:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 32: :Ra1 = 80: :Ra2 = &h8C0FD0D0: :Ra3 = 2016:
call s8C020344
Rt6 = iif(Rv0 < 30707,1,0)
save_byte(Rs0 + &h000F),Rt6
:Ra0 = 10:
call s8C00183C
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
:Rv0 = 1:
end sub '010AB8
'------------------
sub s8C010BDC()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
:Ra0 = &h8C14A4AC:
call s8C001860
Save_wd32(Rsp + &h10),1
:Ra0 = &h8C139864: :Ra1 = 28768: :Ra2 = 0: :Ra3 = 0:
call s8C05A44C
:Ra0 = &h8C1408FC: :Ra1 = 9152: :Ra2 = 1:
call s8C09C104
:Ra0 = 18:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 16: :Ra1 = 40: :Ra2 = &h8C0F90C0: :Ra3 = 65535:
call s8C020344
Rhi = Rv0 mod Rs0
Rlo = int(Rv0 / Rs0)
if(Rs0 <> 0)then goto n_010C6C
stop 'break? &h1C0
n_010C6C:
Rt4 = Rlo
Rt1 = load_wd32(&h8C1944E0)
:Ra0 = 19:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 24: :Ra1 = 60: :Ra2 = &h8C0FD0D0: :Ra3 = 0:
call s8C020344
Rt6 = iif(Rv0 < Rs0,1,0) '//(sign)
Rt5 = Rt6 + Rt6
:Ra0 = 20:
call s8C0284EC
Save_wd32(Rsp + &h10),Rv0
:Ra0 = 32: :Ra1 = 80: :Ra2 = &h8C1010E0: :Ra3 = 2016:
call s8C020344
if(Rs0 > 0)then goto n_010CD8
Rt3 = Rv0 - Rs0
Rt7 = &hA8000000
Rv1 = load_byte(&hA8001000)
n_010CD8:
if(Rv1 < 0)then goto n_010CF0
Rt5 = Rv1 + Rs0
Rt4 = load_wd32(Rs0 + &h0030)
save_byte(&h8C192B5E),Rt3
Rt6 = bin32(Rt3,"|",3)
n_010CF0:
:Ra0 = 10:
call s8C00183C
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
:Rv0 = 0:
end sub '010BDC
'------------------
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
'------------------
sub s8C0284EC()
Rt0 = load_wd32(&h8C18A310)
Rt1 = (Ra0 * 4) : if(Ra0 < 0) then stop
:Rt2 = &h8C14A000:
if(Rt0 = 0)then goto n_02850C
Rt2 = &h8C14A0A4
n_02850C:
Rt2 = Rt2 + Rt1
Rv0 = load_wd32(Rt2)
end sub '0284EC
'------------------
sub s8C05A44C()
Rsp = Rsp - 40
Save_wd32(Rsp + &h24),Rra
Save_wd32(Rsp + &h20),Rs0
Save_wd32(Rsp + &h1C),Rs1
Save_wd32(Rsp + &h18),Rs2
Save_wd32(Rsp + &h14),Rs3
Rs0 = Ra0
Rs1 = Ra1
Rs2 = Ra2
Rs3 = Ra3
Rv1 = load_byte(Rs1 + &h0004)
Rt1 = Rs3
Rt4 = load_wd16(&h8C14A220)
Rt5 = iif(Rt1 < 20970,1,0)
save_wd32(&h8C1902FC),Rt4
Rt2 = bin32s(Rs0,"|","7FFF")
Rv0 = Rs0
Rra = Load_wd32(Rsp + &h24)
Rs0 = Load_wd32(Rsp + &h20)
Rs1 = Load_wd32(Rsp + &h1C)
Rs2 = Load_wd32(Rsp + &h18)
Rs3 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 40
end sub '05A44C
'------------------
sub s8C09C104()
Rsp = Rsp - 40
Save_wd32(Rsp + &h24),Rra
Save_wd32(Rsp + &h20),Rs0
Save_wd32(Rsp + &h1C),Rs1
Save_wd32(Rsp + &h18),Rs2
Save_wd32(Rsp + &h14),Rs3
Rs0 = Ra0
Rs1 = Ra1
Rs2 = Ra2
Rt0 = bin_dop(Rs0)
Rt2 = Rt0
Rt3 = (Rt0 * 256) : if(Rt0 < 0) then stop
:Rs3 = 53:
goto n_09C148
n_09C140:
Rv1 = bin32r(Rs1,"&",Rt0)
Rs3 = Rs3 - 1
n_09C148:
if(Rs3 <> 0)then goto n_09C140
Rt5 = Rs0 + 45
if(Rs0 < 0)then goto n_09C16C
Rt4 = bin32(Rt5,"&",2)
mult64 Rs1, Rs2 '//(sign)
''//Rhi = 0 '//Rlo = Rs1 * Rs2 '//(sign)
Rt7 = Rlo
:Rt1 = 2:
goto n_09C1D4
n_09C16C:
Rt1 = Rt5 + 14
if(Rt5 >= 0)then goto n_09C180
save_wd32(Rs1),Rt1
:Rt6 = 4:
goto n_09C19C
n_09C180:
save_wd32(&h8C192D94),Rs0
Rt6 = &h8C14A3D2
Rt7 = load_wd16(&h8C14A3DE)
Rt2 = (Rs0 * 2) : if(Rs0 < 0) then stop
Rt4 = &hA8000000
save_byte(&hA8002004),Rs1
n_09C19C:
Rt4 = load_wd16(&h8C1988B2)
Rt6 = load_wd32(Rs2 + &h0030)
Rt1 = Rs0 + 10
if(Rs0 > 0)then goto n_09C1C0
Rt4 = load_byte(&h8C14A4B8)
:Rt6 = &h8C14A4AC: :Rt0 = 9:
goto n_09C1D4
n_09C1C0:
Rt6 = 41825
save_wd32(&h8C197BD0),41825
Rt1 = load_wd16(&h8C1954A0)
save_byte(&h8C19896A),Rt1
Rt1 = load_wd16(&h8C1910C4)
n_09C1D4:
save_wd32(&h8C18EB14),Rv1
Rv0 = Rt7
Rra = Load_wd32(Rsp + &h24)
Rs0 = Load_wd32(Rsp + &h20)
Rs1 = Load_wd32(Rsp + &h1C)
Rs2 = Load_wd32(Rsp + &h18)
Rs3 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 40
end sub '09C104
'------------------
sub s8C0F69D4()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
Rt0 = iif(Rs0 < 4,1,0)
if(Rt0 = 0)then goto n_0F6A70
Rt1 = (Rs0 * 4) : if(Rs0 < 0) then stop
Rt2 = &h8C14A4C0 + Rt1
Rt9 = load_wd32(Rt2)
stop 'goto_tabl Rt9
n_0F6A10:
Rs1 = Rs0 + 1
:Ra0 = 3:
call s8C0104F0
save_wd32(&h8C196824),Rs1
goto n_0F6A34
n_0F6A24:
Rs1 = Rs0 + 2
:Ra0 = 13:
call s8C010634
save_wd32(&h8C192324),Rs1
n_0F6A34:
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
exit sub
n_0F6A48:
Rs1 = Rs0 + 4
:Ra0 = 33:
call s8C010878
save_wd32(&h8C190D78),Rs1
goto n_0F6A34
T_0F6A5C:
Rs1 = Rs0 + 3
:Ra0 = 23:
call s8C010760
save_wd32(&h8C195730),Rs1
goto n_0F6A34
n_0F6A70:
:Rv0 = -1:
goto n_0F6A34
end sub '0F69D4
'------------------
sub t8C0F6A78()
end sub
