// Start-up of a .COM program. DOS enters at offset 100h with CS = DS = ES =
// SS = the program segment prefix and the memory up to the PSP's
// top-of-memory word given to the program. The C++ code is 32-bit code in a
// 16-bit segment: it needs the upper halves of ESP zero and every pointer
// inside this one segment.
        .code16
        .section .text.crt0, "ax", @progbits
        .globl _start
_start:
        jmp     1f
        // The memory note, for a loader that wants to give the program a
        // heap of a chosen size: "QA", then the paragraphs it needs from its
        // PSP on besides the heap (com.ld).
        .ascii  "QA"
        .word   __fixed_paragraphs
1:
        cld
        // The memory DOS gave us, in paragraphs from the PSP. Keep 64 KiB
        // of it at most, and leave DOS room for the blocks the run time asks
        // it for (function 48h) while the program runs; the rest goes back.
        movw    0x0002, %bx
        movw    %cs, %ax
        subw    %ax, %bx
        jbe     no_memory
        subw    $__dos_room_paragraphs, %bx
        jbe     no_memory
        cmpw    $0x1000, %bx
        jbe     2f
        movw    $0x1000, %bx
2:
        movb    $0x4A, %ah
        int     $0x21
        jc      no_memory

        movzwl  %bx, %ebx
        shll    $4, %ebx
        subl    $16, %ebx               // the stack's top
        movl    $__heap_start, %eax
        addl    $__stack_bytes, %eax
        cmpl    %ebx, %eax
        ja      no_memory               // an empty heap is allowed
        movl    %ebx, %esp
        // An interrupt entry that comes on a stack not ours moves here
        // (int_thunks.S) while our code has not called out.
        movl    %ebx, isr_entry_esp

        // .bss is not in the file: zero it.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorw    %ax, %ax
        rep stosb

        // The heap is the memory between .bss and the stack.
        movl    %ebx, %eax
        subl    $__stack_bytes, %eax
        pushl   %eax
        pushl   $__heap_start
        calll   ComMain
        movw    $0x4CFF, %ax            // ComMain does not come back
        int     $0x21

no_memory:
        movw    $no_memory_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C08, %ax
        int     $0x21

no_memory_text:
        .ascii  "Not enough memory\r\n$"

        .section .note.GNU-stack, "", @progbits
