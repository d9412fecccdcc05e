# Start-up code of the suite's programs, and the interrupt entry points that
# need the CPU's own frame. A .COM program is entered at 100h with CS = DS =
# ES = SS = the program segment prefix; an .EXE program (exe.ld) with DS = ES
# = the prefix, CS its code segment and SS its data-and-stack segment. From
# here on DS = ES = SS = the data segment in both, and FS the far buffers'
# segment past it (__far_paragraph paragraphs from the data segment).
        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        cld
        movw    %ds, %cs:dos_psp_segment_cs
        # Enough memory for code, data, stack and far buffers? PSP:0002 is
        # the segment just past the block DOS gave us.
        movw    0x0002, %ax
        movw    %ds, %bx
        subw    %bx, %ax
        cmpw    $__paragraphs, %ax
        jae     1f
        pushw   %cs
        popw    %ds
        movw    $no_memory_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4c08, %ax
        int     $0x21
1:      movw    %ss, %ax
        movw    %ax, %cs:dos_data_segment_cs
        movw    %ax, %ds
        movw    %ax, %es
        addw    $__far_paragraph, %ax
        movw    %ax, %fs
        movl    $__stack_top, %esp
        movw    %cs:dos_psp_segment_cs, %ax
        movw    %ax, dos_psp_segment
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        # Keep only what the program needs, so that the programs it starts
        # get the rest of memory.
        movw    dos_psp_segment, %es
        movw    $__paragraphs, %bx
        movb    $0x4a, %ah
        int     $0x21
        movw    %ds, %ax
        movw    %ax, %es
        xorl    %eax, %eax
        xorl    %ebx, %ebx
        xorl    %ecx, %ecx
        xorl    %edx, %edx
        xorl    %esi, %esi
        xorl    %edi, %edi
        xorl    %ebp, %ebp
        calll   dos_start
        movw    $0x4c00, %ax
        int     $0x21

no_memory_text:
        .ascii  "Memoria insufficiente.\r\n$"

# The two segments the interrupt entry points need, kept in the code.
dos_psp_segment_cs:
        .word   0
dos_data_segment_cs:
        .word   0

        .data
        .globl  dos_psp_segment
dos_psp_segment:
        .word   0

        .text
# One service call with the six registers of a struct registers (ax, bx, cx,
# dx, si, di, 16 bits each) at %eax, given back there; the result in %eax:
# the carry (DOS) or the zero flag (keyboard). One copy of the register
# shuffling instead of one at every call.
        .macro  service name, number, flag
        .globl  \name
\name:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %eax
        movl    %eax, %ebp
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        int     $\number
        popl    %ebp
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        set\flag %al
        movzbl  %al, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .endm

        service dos_service, 0x21, c

# The same with DS = %dx for the call: DOS moves bytes to and from a far
# buffer at DS:DX. The struct is reached through %ebp, that is through SS.
        .globl  dos_far_service
dos_far_service:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %eax
        movl    %eax, %ebp
        pushw   %ds
        movw    %dx, %ds
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        int     $0x21
        popw    %ds
        popl    %ebp
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        setc    %al
        movzbl  %al, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        service video_service, 0x10, c
        service keyboard_service, 0x16, z

# Ctrl-Break from the BIOS (1Bh, flag 1) and Ctrl-C from DOS (23h, flag 2:
# DOS has shown "^C" itself): noted, and acted on at the next console call.
        .globl  dos_break_entry
dos_break_entry:
        pushw   %ds
        movw    %cs:dos_data_segment_cs, %ds
        movb    $1, dos_break_flag
        popw    %ds
        iret

        .globl  dos_ctrl_c_entry
dos_ctrl_c_entry:
        pushw   %ds
        movw    %cs:dos_data_segment_cs, %ds
        movb    $2, dos_break_flag
        popw    %ds
        iret

# A DOS critical error: answer "fail", keep its number for the failed call.
        .globl  dos_critical_entry
dos_critical_entry:
        pushw   %ds
        pushw   %ax
        movw    %cs:dos_data_segment_cs, %ds
        movw    %di, %ax
        movb    %al, dos_critical_number
        movb    $1, dos_critical_flag
        popw    %ax
        popw    %ds
        movb    $3, %al
        iret

# Division by zero: a fault of the program itself, ended with 200.
        .globl  dos_divide_entry
dos_divide_entry:
        movw    %cs:dos_data_segment_cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        cld
        calll   dos_divide_fault

# int dos_exec_raw(const char* path, void* block): DOS 4B00h. DOS gives back
# only CS:IP, so the stack and the segments are kept in the code segment.
        .globl  dos_exec_raw
dos_exec_raw:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushw   %fs
        movl    26(%esp), %edx
        movl    30(%esp), %ebx
        movw    %ss, %cs:saved_ss
        movw    %sp, %cs:saved_sp
        movw    $0x4b00, %ax
        int     $0x21
        cli
        movw    %cs:saved_ss, %ss
        movw    %cs:saved_sp, %sp
        sti
        jc      2f
        xorw    %ax, %ax
2:      popw    %fs
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        movzwl  %ax, %eax
        retl

saved_ss:
        .word   0
saved_sp:
        .word   0
        .section .note.GNU-stack, "", @progbits
