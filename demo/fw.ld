/* The two halves of FW-W4-V1.BIN at the addresses the device runs them from. */
ENTRY(reset)
SECTIONS
{
  .boot 0x8C000000 : { *(.boot) }
  .main 0x8C010000 : { *(.main) }
  /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.comment) *(.note*) }
}
