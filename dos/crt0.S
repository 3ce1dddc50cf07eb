// Start-up of a .COM program. DOS enters at offset 100h with CS = DS = ES =
// SS = the program segment prefix and the whole free memory given to the
// program. The C++ code is 32-bit code in a 16-bit segment: it needs the
// upper halves of ESP zero and every pointer inside this one segment.
        .code16
        .section .text.crt0, "ax", @progbits
        .globl _start
_start:
        cld
        // Keep 64 KiB (4096 paragraphs) and give the rest back, so that
        // DOS can hand out memory (function 48h) while the program runs.
        movw    $0x1000, %bx
        movb    $0x4A, %ah
        int     $0x21
        jnc     1f
        movb    $0x4A, %ah              // BX: the most there is
        int     $0x21
        jc      no_memory
1:
        movzwl  %bx, %ebx
        shll    $4, %ebx
        subl    $16, %ebx               // the stack's top
        movl    $__heap_start, %eax
        addl    $__stack_bytes, %eax
        cmpl    %ebx, %eax
        jae     no_memory
        movl    %ebx, %esp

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
