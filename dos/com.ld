/* Layout of a .COM program: one segment of at most 64 KiB, loaded at offset
   100h after the program segment prefix. Code and data come from the file;
   .bss is zeroed by the start-up code; the heap runs from the end of .bss to
   the stack, which takes the top of the memory the program keeps. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_bytes = 0x2000;
/* Memory the program leaves DOS for the blocks of function 48h (a stream's
   128-byte buffer and its memory control block). */
__dos_room_paragraphs = 16;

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
  /* What the program needs from its PSP on besides its heap: everything up
     to the heap, the stack, the 16 bytes the start-up code keeps above it,
     and DOS's room. A program given this many paragraphs and n more has a
     heap of 16 n bytes. */
  __fixed_paragraphs = (__heap_start + __stack_bytes + 16) / 16 + __dos_room_paragraphs;

  /DISCARD/ : {
    *(.eh_frame .eh_frame_hdr .comment .note .note.* .fini_array .fini_array.* .dtors .dtors.*)
  }
}

ASSERT(SIZEOF(.init_array) == 0,
       "static constructors are not run in the DOS build: make the object constexpr or per-run")
ASSERT(__heap_start + __stack_bytes < 0xF000, "the program leaves no room for its heap")
