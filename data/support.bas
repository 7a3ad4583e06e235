Option Explicit
' Disasm W4 support module: the routines that the BASIC output (all_out.bas, 00000.bas,
' 10000.bas and the Call-Bas modules) calls but does not define.
'
' Every register is a 32-bit signed Long, as in the output. Memory is reached only through
' two routines that the host provides:
'   Function host_read_byte(ByVal address As Long) As Long   ' the byte at a 32-bit address, 0 to 255
'   Sub host_write_byte(ByVal address As Long, ByVal value As Long)   ' writes value And 255
' Words and halves are built here, little-endian. Nothing in this module overflows a Long:
' a value whose top bit is set is put together from pieces below &H80000000.
' The table of names and meanings is in docs/basic-runtime.md.

' The registers: R and the MIPS name (R00 is register 0 and stays 0), Rhi and Rlo.
Public R00 As Long, Rat As Long, Rv0 As Long, Rv1 As Long
Public Ra0 As Long, Ra1 As Long, Ra2 As Long, Ra3 As Long
Public Rt0 As Long, Rt1 As Long, Rt2 As Long, Rt3 As Long, Rt4 As Long, Rt5 As Long, Rt6 As Long, Rt7 As Long
Public Rs0 As Long, Rs1 As Long, Rs2 As Long, Rs3 As Long, Rs4 As Long, Rs5 As Long, Rs6 As Long, Rs7 As Long
Public Rt8 As Long, Rt9 As Long, Rk0 As Long, Rk1 As Long, Rgp As Long, Rsp As Long, Rfp As Long, Rra As Long
Public Rhi As Long, Rlo As Long

' Coprocessor 0 registers 0 to 31 (mtc0 / mfc0); 0 until written.
Private c0_reg(0 To 31) As Long

' ---- shifts --------------------------------------------------------------------------------

' x << n in 32 bits (n from 0 to 31): the low 31 - n bits move up, bit 31 - n becomes the sign.
Private Function shift_left(ByVal x As Long, ByVal n As Long) As Long
    Dim keep As Long
    If n = 0 Then
        shift_left = x
        Exit Function
    End If
    keep = x And (CLng(2 ^ (31 - n)) - 1)
    shift_left = CLng(keep * 2 ^ n)
    If (x And CLng(2 ^ (31 - n))) <> 0 Then shift_left = shift_left Or &H80000000
End Function

' x >> n, zeros shifted in (n from 0 to 31).
Private Function shift_right(ByVal x As Long, ByVal n As Long) As Long
    If n = 0 Then
        shift_right = x
    ElseIf n = 31 Then
        shift_right = IIf(x < 0, 1, 0)
    Else
        shift_right = (x And &H7FFFFFFF) \ CLng(2 ^ n)
        If x < 0 Then shift_right = shift_right Or CLng(2 ^ (31 - n))
    End If
End Function

' x >> n, the sign shifted in (n from 0 to 31): a division by 2^n rounded down.
Private Function shift_right_sign(ByVal x As Long, ByVal n As Long) As Long
    shift_right_sign = Int(x / 2 ^ n)
End Function

' ---- bit operations: bin32(x, op, y) --------------------------------------------------------

' op: "&" and, "|" or, "^" exclusive or, "<<" shift left, ">>" shift right, ">>A" shift right
' with the sign; a shift takes the low five bits of y as its count, as MIPS does.
Public Function bin32(ByVal x As Long, ByVal op As String, ByVal y As Long) As Long
    If op = "&" Then
        bin32 = x And y
    ElseIf op = "|" Then
        bin32 = x Or y
    ElseIf op = "^" Then
        bin32 = x Xor y
    ElseIf op = "<<" Then
        bin32 = shift_left(x, y And 31)
    ElseIf op = ">>" Then
        bin32 = shift_right(x, y And 31)
    ElseIf op = ">>A" Then
        bin32 = shift_right_sign(x, y And 31)
    Else
        Stop ' an operator the output does not write
    End If
End Function

' The same with a register as the second operand.
Public Function bin32r(ByVal x As Long, ByVal op As String, ByVal y As Long) As Long
    bin32r = bin32(x, op, y)
End Function

' The same with a constant given as its hex digits ("FFFF" is 65535, "FFFFFFFE" is -2):
' andi, ori and xori take their 16-bit constant without sign.
Public Function bin32s(ByVal x As Long, ByVal op As String, ByVal digits As String) As Long
    bin32s = bin32(x, op, hex_value(digits))
End Function

' Up to eight hex digits as the 32 bits they stand for.
Private Function hex_value(ByVal digits As String) As Long
    Dim i As Long, d As Long, v As Long
    If Len(digits) < 1 Or Len(digits) > 8 Then Stop ' not a constant the output writes
    For i = 1 To Len(digits)
        d = InStr("0123456789ABCDEF", Mid$(digits, i, 1)) - 1
        If d < 0 Then Stop ' not a hex digit
        v = shift_left(v, 4) Or d
    Next i
    hex_value = v
End Function

Public Function and_0F(ByVal x As Long) As Long
    and_0F = x And &HF
End Function

Public Function and_FF(ByVal x As Long) As Long
    and_FF = x And &HFF
End Function

Public Function and_FFFF(ByVal x As Long) As Long
    and_FFFF = x And &HFFFF&
End Function

' Every bit turned over (nor with register 0).
Public Function bin_dop(ByVal x As Long) As Long
    bin_dop = Not x
End Function

' ---- multiply ------------------------------------------------------------------------------

' The 64-bit product of x and y, both signed: the high word in Rhi, the low word in Rlo.
' The halves are multiplied in Doubles, which hold each partial product exactly.
Public Sub mult64(ByVal x As Long, ByVal y As Long)
    Dim xh As Double, xl As Double, yh As Double, yl As Double
    Dim low As Double, middle As Double, carry As Double, w As Double
    xl = x And &HFFFF&
    xh = (x - xl) / 65536
    yl = y And &HFFFF&
    yh = (y - yl) / 65536
    low = xl * yl
    carry = Int(low / 65536)
    low = low - carry * 65536
    middle = xh * yl + xl * yh + carry
    carry = Int(middle / 65536)
    w = middle - carry * 65536
    If w >= 32768 Then
        Rlo = CLng((w - 65536) * 65536 + low)
    Else
        Rlo = CLng(w * 65536 + low)
    End If
    Rhi = CLng(xh * yh + carry)
End Sub

' ---- memory --------------------------------------------------------------------------------
' A half or a word at an address that is not a multiple of its size is an address error on
' MIPS: the run stops there.

Public Function load_byte(ByVal address As Long) As Long
    load_byte = host_read_byte(address)
End Function

Public Function load_sign_byte(ByVal address As Long) As Long
    Dim b As Long
    b = host_read_byte(address)
    If b >= 128 Then b = b - 256
    load_sign_byte = b
End Function

Public Function load_wd16(ByVal address As Long) As Long
    If (address And 1) <> 0 Then Stop ' address error
    load_wd16 = host_read_byte(address) Or host_read_byte(address + 1) * 256
End Function

Public Function load_sign_wd16(ByVal address As Long) As Long
    Dim v As Long
    v = load_wd16(address)
    If v >= 32768 Then v = v - 65536
    load_sign_wd16 = v
End Function

' Also Load_wd32, the stack slots: VB names are one name whatever their case.
Public Function load_wd32(ByVal address As Long) As Long
    Dim top As Long
    If (address And 3) <> 0 Then Stop ' address error
    top = host_read_byte(address + 3)
    If top >= 128 Then top = top - 256
    load_wd32 = top * 16777216 Or host_read_byte(address + 2) * 65536 Or host_read_byte(address + 1) * 256 Or host_read_byte(address)
End Function

Public Sub save_byte(ByVal address As Long, ByVal value As Long)
    host_write_byte address, value And &HFF
End Sub

Public Sub save_wd16(ByVal address As Long, ByVal value As Long)
    If (address And 1) <> 0 Then Stop ' address error
    host_write_byte address, value And &HFF
    host_write_byte address + 1, (value And &HFF00&) \ 256
End Sub

' Also Save_wd32, the stack slots.
Public Sub save_wd32(ByVal address As Long, ByVal value As Long)
    If (address And 3) <> 0 Then Stop ' address error
    host_write_byte address, value And &HFF
    host_write_byte address + 1, (value And &HFF00&) \ 256
    host_write_byte address + 2, (value And &HFF0000) \ 65536
    host_write_byte address + 3, shift_right(value, 24)
End Sub

' ---- coprocessor 0 -------------------------------------------------------------------------

Public Function load_c0(ByVal n As Long) As Long
    load_c0 = c0_reg(n And 31)
End Function

Public Sub save_c0(ByVal n As Long, ByVal value As Long)
    c0_reg(n And 31) = value
End Sub
