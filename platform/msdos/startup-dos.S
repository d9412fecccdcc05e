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
        call    start_checks
        movw    %ds, %cs:dos_psp_segment_cs
        movw    %ss, %ax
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

# What the start checks before anything else, in code run once: a .COM
# program has it in its stack (com.ld), which the program overwrites later.
# A 386 or later first, in 8086 code: the rest of the program is 386 code,
# and loads FS at once. An 8086 or 80186 keeps FLAGS bits 12-15 set, a 286
# in real mode keeps them clear; a 386 lets them change (in virtual 8086
# mode at least NT). Then enough memory for code, data, stack and far
# buffers: PSP:0002 is the segment just past the block DOS gave us.
        .section .once, "ax"
start_checks:
#if defined(DOSSUITE_TEST_HOOKS)
        # Test builds: DOSHOST_CPU in the environment takes the path of an
        # older CPU (DOSBox emulates none).
        movw    0x2c, %es
        xorw    %di, %di
1:      cmpb    $0, %es:(%di)
        je      3f
        movw    %di, %bx
        movw    $hook_cpu_name, %si
        movw    $12, %cx
        repe cmpsb %es:(%di), %cs:(%si)
        je      4f
        movw    %bx, %di
        xorb    %al, %al
        movw    $0xffff, %cx
        repne scasb
        jmp     1b
3:
#endif
        pushfw
        popw    %dx
        movw    %dx, %ax
        andw    $0x0fff, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xf000, %ax
        cmpw    $0xf000, %ax
        je      4f
        movw    %dx, %ax
        orw     $0xf000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %dx
        popfw
        testw   $0xf000, %ax
        jnz     5f
4:      movw    $old_cpu_text, %dx
        movw    $0x4c01, %bx
        jmp     6f
5:      movw    0x0002, %ax
        movw    %ds, %bx
        subw    %bx, %ax
        cmpw    $__paragraphs, %ax
        jb      7f
        ret
7:      movw    $no_memory_text, %dx
        movw    $0x4c08, %bx
6:      pushw   %cs
        popw    %ds
        movb    $0x09, %ah
        int     $0x21
        movw    %bx, %ax
        int     $0x21

old_cpu_text:
        .ascii  "Questo programma richiede un 386 o superiore.\r\n$"
no_memory_text:
        .ascii  "Memoria insufficiente.\r\n$"
#if defined(DOSSUITE_TEST_HOOKS)
hook_cpu_name:
        .ascii  "DOSHOST_CPU="
#endif

        .section .startup, "ax"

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

        .section .text.dos_prepare_start, "ax"
# int dos_prepare_start(struct exec_data* data) (%eax): EXEC loads any file
# as a program, a file without an .EXE's signature as a .COM image, so only
# .COM and .EXE files go to it, an .EXE only with its signature ("MZ", or
# "ZM" as DOS takes it too). A batch file goes to the command interpreter
# (COMSPEC), as DOS's own runs one: the path becomes COMSPEC's value (empty
# when it is not set: the start then fails as a missing file) and the tail
# starts with " /C ", the batch file and a blank. Gives the length written
# to the tail (0 for a program), or -5 for a file that is no program, -11
# for an .EXE without the signature, -3 for a COMSPEC too long to start. data: the ASCIIZ path (80 bytes), then
# the tail (its length, then the text). In 8086 code: a quarter of the
# size of the same in C.
        .globl  dos_prepare_start
dos_prepare_start:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movw    %ax, %bx
        movw    %ax, %si
1:      lodsb
        testb   %al, %al
        jnz     1b
        movw    %si, %cx
        subw    %bx, %cx
        cmpw    $5, %cx
        jb      9f
        cmpb    $'.', -5(%si)
        jne     9f
        movw    -4(%si), %ax
        andw    $0xdfdf, %ax
        movb    -2(%si), %dl
        andb    $0xdf, %dl
        xorw    %cx, %cx
        cmpw    $0x4f43, %ax            # CO
        jne     2f
        cmpb    $'M', %dl
        je      8f
2:      cmpw    $0x5845, %ax            # EX
        jne     3f
        cmpb    $'E', %dl
        jne     9f
        # The first two bytes; a file that does not open is left to EXEC.
        movw    %bx, %dx
        movw    $0x3d00, %ax
        int     $0x21
        jc      8f
        pushw   %bx
        movw    %ax, %bx
        pushw   $0
        movw    %sp, %dx
        movb    $2, %cl
        movb    $0x3f, %ah
        int     $0x21
        movb    $0x3e, %ah
        int     $0x21
        popw    %ax
        popw    %bx
        xorw    %cx, %cx
        cmpw    $0x5a4d, %ax
        je      8f
        cmpw    $0x4d5a, %ax
        je      8f
        movw    $-11, %cx
        jmp     8f
3:      cmpw    $0x4142, %ax            # BA
        jne     9f
        cmpb    $'T', %dl
        jne     9f
        leaw    81(%bx), %di
        movl    $0x20432f20, %eax       # " /C "
        stosl
        movw    %bx, %si
4:      lodsb
        testb   %al, %al
        jz      5f
        stosb
        jmp     4b
5:      movb    $' ', %al
        stosb
        movw    %di, %cx
        subw    %bx, %cx
        subw    $81, %cx
        pushw   %cx
        # COMSPEC's value from the environment (NAME=value texts, each
        # ended by a NUL, and a NUL after the last) onto the path.
        movb    $0, (%bx)
        movw    dos_psp_segment, %es
        movw    %es:0x2c, %es
        xorw    %di, %di
6:      cmpb    $0, %es:(%di)
        je      7f
        movw    %di, %dx
        movw    $comspec_name, %si
        movw    $8, %cx
        repe cmpsb
        je      10f
        movw    %dx, %di
        xorb    %al, %al
        movw    $0xffff, %cx
        repne scasb
        jmp     6b
10:     movw    %di, %si
        movw    %bx, %di
        pushw   %ds
        pushw   %es
        popw    %ds
        popw    %es
        movw    $79, %cx
11:     lodsb
        testb   %al, %al
        jz      12f
        stosb
        loop    11b
        # 79 characters are all a program path holds: a longer value is
        # refused as a path that is not there, never cut to another file.
        lodsb
        testb   %al, %al
        jz      12f
        pushw   %es
        popw    %ds
        popw    %cx
        movw    $-3, %cx
        jmp     8f
12:     xorb    %al, %al
        stosb
        pushw   %es
        popw    %ds
7:      pushw   %ds
        popw    %es
        popw    %cx
        jmp     8f
9:      movw    $-5, %cx
8:      movswl  %cx, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        .section .rodata.comspec_name, "a"
comspec_name:
        .ascii  "COMSPEC="
        .section .note.GNU-stack, "", @progbits
