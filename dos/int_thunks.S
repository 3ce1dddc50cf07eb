// Software interrupts with a register block, and interrupt service entries
// that hand an interrupt to C++ code.
//
// The register block is pc::Regs: ax bx cx dx si di bp ds es flags, a 16-bit
// word each at offsets 0, 2, ... 18. C++ calls come in with `calll` and the
// arguments on the stack (32-bit each) and go back with `retl`.
        .code16

// void DosInt(uint32_t vector, pc::Regs* regs)
// Loads the registers from the block, executes `int vector` and stores the
// registers and flags the interrupt leaves back into the block.
        .section .text.DosInt, "ax", @progbits
        .globl DosInt
DosInt:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    28(%esp), %eax          // vector
        movl    32(%esp), %esi          // regs
        pushw   %si                     // kept for the way back
        pushw   $int_done               // where the thunk returns to
        movzbw  %al, %ax
        movw    %ax, %bx
        addw    %ax, %bx
        addw    %ax, %bx
        addw    $int_thunks, %bx
        pushw   %bx                     // the thunk, entered by retw below
        movw    0(%si), %ax
        movw    2(%si), %bx
        movw    4(%si), %cx
        movw    6(%si), %dx
        movw    10(%si), %di
        movw    12(%si), %bp
        movw    16(%si), %es
        pushw   14(%si)
        pushw   8(%si)
        popw    %si
        popw    %ds
        retw
int_done:
        pushfw
        pushw   %ds
        pushw   %si
        pushw   %bp
        movw    %sp, %bp
        pushw   %cs
        popw    %ds
        movw    8(%bp), %si             // regs
        movw    %ax, 0(%si)
        movw    %bx, 2(%si)
        movw    %cx, 4(%si)
        movw    %dx, 6(%si)
        movw    %di, 10(%si)
        movw    %es, 16(%si)
        popw    12(%si)                 // bp
        popw    8(%si)                  // si
        popw    14(%si)                 // ds
        popw    18(%si)                 // flags
        addw    $2, %sp
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cld
        retl

// One `int n; retw` for every vector, 3 bytes each: the vector is part of
// the instruction, and the code is never modified.
        .section .text.int_thunks, "ax", @progbits
int_thunks:
        .set    vector, 0
        .rept   256
        .byte   0xCD, vector, 0xC3
        .set    vector, vector + 1
        .endr

// Interrupt service entries, 8 bytes apart: IsrEntries + 8 * slot. Each
// pushes its slot number and goes to the common part, which saves every
// register on the interrupted stack, moves to the program's own stack if the
// interrupt came on another one (DOS calls int 24h on its own), and calls
//   void IsrDispatch(uint32_t frame_segment, uint32_t frame_offset)
// with the saved registers' address. The frame, from its offset up:
//   +0 gs, +2 fs, +4 edi, +8 esi, +12 ebp, +16 esp, +20 ebx, +24 edx,
//   +28 ecx, +32 eax, +36 es, +38 ds, +40 slot, +42 ip, +44 cs, +46 flags.
// What the C++ side writes into the frame is what the interrupted code gets.
        .section .text.isr_entries, "ax", @progbits
        .globl IsrEntries
        .balign 8
IsrEntries:
        .set    slot, 0
        .rept   8
        .balign 8
        pushw   $slot
        jmp     isr_common
        .set    slot, slot + 1
        .endr

isr_common:
        pushw   %ds
        pushw   %es
        pushal
        pushw   %fs
        pushw   %gs
        movw    %ss, %dx
        movzwl  %sp, %ecx
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %dx, %si                // kept across the call
        movl    %ecx, %edi
        cmpw    %ax, %dx
        je      1f
        movw    %ax, %ss
        movl    $isr_stack_top, %esp
        jmp     2f
1:
        movzwl  %sp, %esp
2:
        cld
        pushl   %ecx
        movzwl  %dx, %edx
        pushl   %edx
        calll   IsrDispatch
        movw    %si, %ss
        movl    %edi, %esp
        popw    %gs
        popw    %fs
        popal
        popw    %es
        popw    %ds
        addw    $2, %sp
        iretw

        .section .bss.isr_stack, "aw", @nobits
        .balign 16
isr_stack:
        .skip   2048
isr_stack_top:

        .section .note.GNU-stack, "", @progbits
