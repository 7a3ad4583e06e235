Option Explicit
'-----------------------------
sub s8C000000()
n_000030:
Rsp = Rsp - 24
Save_wd32(Rsp + &h14),Rra
Rv0 = load_wd32(&h8C0028D0)
Ra0 = &h8C000000
Ra0 = bin32s(Ra0,"|","0200")
:Ra1 = 5:
call s8C00009C
if(Rv0 = 0)then goto n_000060
n_000054:
Rv0 = Rv0 - 1
save_wd32(&h8C0028D4),Rv0
if(Rv0 <> 0)then goto n_000054 '//LOOP?
n_000060:
Rra = Load_wd32(Rsp + &h14)
Rsp = Rsp + 24
end sub '000000
'-----------------------------
sub s8C00009C()
Rsp = Rsp - 24
Save_wd32(Rsp + &h14),Rra
:Ra0 = 5:
call s8C00006C
Rra = Load_wd32(Rsp + &h14)
Rsp = Rsp + 24
end sub '00009C
