/* Layout of a .COM program: one 64 KiB segment, loaded at offset 100h after
   the program segment prefix. Code and data come from the file; .bss is
   zeroed by the start-up code; the heap runs from the end of .bss to the
   stack, which takes the top of the segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_bytes = 0x2000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.crt0))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  __heap_start = ALIGN(__bss_end, 16);

  /DISCARD/ : {
    *(.eh_frame .eh_frame_hdr .comment .note .note.* .fini_array .fini_array.* .dtors .dtors.*)
  }
}

ASSERT(SIZEOF(.init_array) == 0,
       "static constructors are not run in the DOS build: make the object constexpr or per-run")
ASSERT(__heap_start + __stack_bytes < 0xF000, "the program leaves no room for its heap")
