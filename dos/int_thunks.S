// Software interrupts with a register block, and interrupt service entries
// that hand an interrupt to C++ code.
//
// The register block is pc::Regs: ax bx cx dx si di bp ds es flags, a 16-bit
// word each at offsets 0, 2, ... 18. C++ calls come in with `calll` and the
// arguments on the stack (32-bit each) and go back with `retl`.
        .code16

// The stack that an interrupt entry coming on a stack not ours (DOS calls
// int 24h on its own, a resident program's hooks come on the interrupted
// program's) moves to: while our code has called out, the room below the
// call, so that nothing of ours in use is overwritten; otherwise the top of
// the program's stack, which the start-up code (or a resident program
// before it stays) puts here.
        .section .data.isr_entry_esp, "aw", @progbits
        .balign 4
        .globl isr_entry_esp
isr_entry_esp:
        .long   0

// What a call out may leave on our stack below its stack pointer before it
// moves to a stack of its own (DOS keeps the caller's registers there).
        .set    call_out_room, 256

// void DosInt(uint32_t vector, pc::Regs* regs)
// Loads the registers from the block, executes `int vector` and stores the
// registers and flags the interrupt leaves back into the block.
        .section .text.DosInt, "ax", @progbits
        .globl DosInt
DosInt:
        call    save_caller
        movl    32(%esp), %eax          // vector
        movl    36(%esp), %esi          // regs
        pushw   %si                     // kept for the way back
        pushw   $int_done               // where the thunk returns to
        movzbw  %al, %ax
        movw    %ax, %bx
        addw    %ax, %bx
        addw    %ax, %bx
        addw    $int_thunks, %bx
        pushw   %bx                     // the thunk, entered by retw below
        jmp     load_regs

// void DosCallFar(uint32_t target, pc::Regs* regs)
// As DosInt, but through the handler at `target` (segment in the high word)
// instead of a vector, entered as an interrupt enters it: the flags of the
// block (as the interrupted code or the caller had them; the interrupt flag
// stays ours) pushed, then a far call. A hardware interrupt's handler gives
// those flags back with its iret, so that a chain hands the interrupted code
// its own carry and zero flags again; a software interrupt's gives its
// results. Everything lives on the stack: a nested chain changes nothing of
// this one.
        .globl DosCallFar
DosCallFar:
        call    save_caller
        movl    32(%esp), %eax          // target
        movl    36(%esp), %esi          // regs
        pushw   %si
        pushw   $int_done
        pushfw
        popw    %dx
        andw    $0x0200, %dx            // our interrupt flag
        movw    18(%si), %cx
        andw    $0xFCFF, %cx            // the block's flags, without IF and TF
        orw     %cx, %dx
        pushw   %dx                     // the handler's iret takes these
        pushw   %cs
        pushw   $far_return
        pushl   %eax                    // offset, then segment: for lretw
        pushw   $far_enter
        jmp     load_regs
far_enter:
        lretw
far_return:
        retw

// void DosExec(pc::Regs* regs)
// As DosInt with vector 21h, keeping the stack: DOS 2 returns from function
// 4Bh (run a program) with SS and SP lost.
        .globl DosExec
DosExec:
        call    save_caller
        movl    32(%esp), %esi
        pushw   %si
        pushw   $int_done
        pushw   $exec_thunk
        jmp     load_regs
exec_thunk:
        movw    %ss, %cs:exec_ss
        movw    %sp, %cs:exec_sp
        int     $0x21
        cli
        movw    %cs:exec_ss, %ss
        movw    %cs:exec_sp, %sp
        sti
        retw

// The caller's registers onto the stack, and the entries' stack moved below
// the call (both undone at the end of int_done); the arguments are then at
// 32(%esp) and 36(%esp).
save_caller:
        popw    %cx                     // the return address
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushl   %cs:isr_entry_esp
        movzwl  %sp, %eax
        subl    $call_out_room, %eax
        movl    %eax, %cs:isr_entry_esp
        jmpw    *%cx

// The registers from the block at SI, then on to the thunk on the stack.
load_regs:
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
        popl    %cs:isr_entry_esp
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
// register on the interrupted stack, moves to our own stack (isr_entry_esp)
// if the interrupt came on another one, and calls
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
        .rept   12                      // RealModeBus::kSlots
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
        movl    %cs:isr_entry_esp, %esp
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

        .section .bss.far_calls, "aw", @nobits
        .balign 4
exec_ss:
        .skip   2
exec_sp:
        .skip   2

        .section .note.GNU-stack, "", @progbits
