/* A .COM program: code, data and stack in one 64 KB segment, loaded at 100h
   behind the program segment prefix. __stack_size and __memory_limit come
   from the link line (the program's figures). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __stack_bottom = .;
  /* The start's checks, run once before the stack is used, lie in the
     bottom of the stack: they take no memory of their own (the file holds
     zeros for .bss before them). */
  .once : { KEEP(*(.once)) }
  __file_end = .;
  . = __stack_bottom + __stack_size;
  __stack_top = .;
  __paragraphs = (__stack_top + 15) / 16;
  __far_paragraph = 0;  /* no far buffers: FS = DS */
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.got*) *(.rel*) }
}

ASSERT(__stack_top <= 0xFFF0, "the program does not fit its 64 KB segment")
ASSERT(SIZEOF(.once) <= __stack_size / 2, "the start's checks take too much of the stack")
ASSERT(__stack_top <= __memory_limit, "the program takes more memory than its limit")
