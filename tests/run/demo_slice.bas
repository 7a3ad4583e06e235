Option Explicit
sub s8C0100A8()
Rv0 = load_byte(&hA8002004)
Rv0 = bin32s(Rv0,"&","07FF")
end sub '0100A8
'------------------
sub s8C0100F8()
Rt0 = (Ra0 * 4) : if(Ra0 < 0) then stop
Rt1 = &h8C19614C + Rt0
save_wd32(Rt1),Ra1
end sub '0100F8
'------------------
sub s8C01A964()
Rsp = Rsp - 32
Save_wd32(Rsp + &h1C),Rra
Save_wd32(Rsp + &h18),Rs0
Save_wd32(Rsp + &h14),Rs1
Rs0 = Ra0
save_wd32(&h8C198068),Rs0
Rt6 = Rs0 + 1893
Rt0 = Rt6 - Rs0
Rra = Load_wd32(Rsp + &h1C)
Rs0 = Load_wd32(Rsp + &h18)
Rs1 = Load_wd32(Rsp + &h14)
Rsp = Rsp + 32
end sub '01A964
'------------------
sub s8C039354()
Rt7 = &h8C14A4A0
Rt6 = load_wd32(&h8C14A4B4)
Rv1 = &h8C14A35A
Rt2 = load_wd16(&h8C14A366)
:Rt7 = &h8C14A4A0: :Rv1 = &h8C14A35A:
if(Ra0 <> 0)then goto n_039378
Rt4 = Ra1 + 30
n_039378:
Rt0 = bin32(Rt6,">>A",24)
Rv0 = Rt6
end sub '039354
'------------------
sub s8C047D74()
Rt1 = load_wd32(Ra0 + &h0014)
Rt2 = load_sign_byte(&h8C1920C0)
mult64 Rt2, Ra1 '//(sign)
''//Rhi = 0 '//Rlo = Rt2 * Ra1 '//(sign)
Rt6 = Rlo
Rv0 = Rt2
end sub '047D74
'------------------
sub s8C066A44()
save_byte(&h8C190D1E),Ra2
Rt5 = Ra1 - 7
Rt6 = load_byte(Ra2 + &h0035)
Rhi = Rt6 mod Rt5 '//(sign)
Rlo = int(Rt6 / Rt5) '//(sign)
if(Rt5 <> 0)then goto n_066A60
stop 'break? &h1C0
n_066A60:
Rv1 = Rlo
save_wd32(&h8C18AD7C),Rt6
Rt7 = load_byte(&hA8001020)
save_wd16(&h8C18B2A6),Rt6
:Rv0 = 8:
end sub '066A44
'------------------
sub s8C08FDCC()
Rt0 = 8
n_08FDD0:
Rt1 = load_wd32(Rt0 + &h0038)
save_wd16(&h8C18FD04),Rt1
save_wd16(&h8C197B62),Rt0
Rv1 = Rt0 + 37
save_wd16(&h8C18F590),Rt0
Rt0 = Rt0 - 1
if(Rt0 > 0)then goto n_08FDD0 '//LOOP?
Rt1 = iif(Ra0 <> 0,Rv1,Rt1)
Rt2 = bin_dop(Ra0)
save_wd32(&h8C18A52C),1298
:Rv0 = 1:
end sub '08FDCC
'------------------
sub s8C0B1D1C()
Rt6 = load_wd32(&h8C18A118)
Rt2 = iif(Ra1 < 655,1,0) '//(sign)
Rt7 = 38
n_0B1D28:
Rt4 = Rt7 + 1287
Rat = Rt7
Rt7 = Rt7 - 1
if(Rat <> 0)then goto n_0B1D28 '//LOOP?
end sub '0B1D1C
'------------------
end sub
