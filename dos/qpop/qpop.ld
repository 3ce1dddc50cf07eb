/* Layout of QPOP.COM. As a .COM program (com.ld), with one difference: the
   part that only installs or removes QPOP (qpop_com.cc, qpop_main.cc,
   command_line.cc, resident_search.cc: their own functions and texts) lies
   last, and the resident part's
   scratch memory (the pop-up's stack, the calculator's heap, the saved
   screen: .bss.scratch.*) lies over it, so that DOS keeps nothing of the
   installing part. NOCROSSREFS_TO makes any reference from the resident
   part into it a link error. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_bytes = 0x1000;  /* the installing part's stack, above everything */
__dos_room_paragraphs = 16;

SECTIONS
{
  /* First in the script, so that these patterns take the installing
     part's sections before the resident part's take the rest; placed
     after the resident part all the same. */
  .transient __transient_start : {
    *qpop_com.cc.o(.text .text.*)
    *qpop_main.cc.o(.text._ZN4qpop* .rodata .rodata.*)
    *command_line.cc.o(.text._ZN4qpop* .rodata .rodata.*)
    *resident_search.cc.o(.text._ZN4qpop* .rodata .rodata.*)
  }
  /* The start-up code, which calls the installing part, runs once. */
  .start 0x100 : { KEEP(*(.text.crt0)) }
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(EXCLUDE_FILE(*resident_memory.cc.o) .bss EXCLUDE_FILE(*resident_memory.cc.o) .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  __transient_start = ALIGN(__bss_end, 16);
  .scratch __transient_start (NOLOAD) : {
    *resident_memory.cc.o(.bss .bss.*)
  }
  __resident_end = MAX(__transient_start + SIZEOF(.scratch), __transient_start + SIZEOF(.transient));
  __heap_start = ALIGN(__resident_end, 16);
  __fixed_paragraphs = (__heap_start + __stack_bytes + 16) / 16 + __dos_room_paragraphs;

  /DISCARD/ : {
    *(.eh_frame .eh_frame_hdr .comment .note .note.* .fini_array .fini_array.* .dtors .dtors.*)
  }
}

NOCROSSREFS_TO(.transient .text .rodata .data .bss .scratch)
ASSERT(SIZEOF(.init_array) == 0,
       "static constructors are not run in the DOS build: make the object constexpr or per-run")
ASSERT(SIZEOF(.scratch) >= SIZEOF(.transient),
       "the installing part is larger than the scratch memory over it")
ASSERT(__heap_start + __stack_bytes < 0xFFF0 - __dos_room_paragraphs * 16,
       "the program leaves no room for its stack")
