/* An MZ .EXE program of the small model: the code in a segment of its own,
   then one segment of at most 64 KB for data and stack (-m16 code needs DS =
   SS), then the far buffers (.farbss) in a third, reached through FS. Every
   section starts at offset 0 of its segment; the file is the 32-byte header
   built here, the code and the initialised data. __stack_size and
   __memory_limit come from the link line (the program's figures). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  /* The far buffers, first so that these patterns win over .bss below:
     each far_buffer's storage is a static member of a class template, which
     GCC places by its own section name (-fdata-sections), not by an
     attribute. From offset 16, so that no buffer sits at a null offset. */
  .farbss 16 (NOLOAD) : {
    *(.farbss .farbss.*)
    *(.bss._ZN3dos10far_buffer*)
    __far_end = .;
  }
  __far_paragraphs = (__far_end + 15) / 16;

  .header 0 : AT(0) {
    SHORT(0x5A4D)                         /* "MZ" */
    SHORT(__file_size % 512)              /* bytes in the last page */
    SHORT((__file_size + 511) / 512)      /* pages of the file */
    SHORT(0)                              /* no relocations */
    SHORT(2)                              /* header paragraphs */
    SHORT(__least_paragraphs)             /* at least, beyond the image */
    SHORT(__extra_paragraphs)             /* at most: no more than needed */
    SHORT(__code_paragraphs)              /* SS, from the load segment */
    SHORT(__stack_top)                    /* SP */
    SHORT(0)                              /* checksum */
    SHORT(_start)                         /* IP */
    SHORT(0)                              /* CS, from the load segment */
    SHORT(0x1C)                           /* relocation table */
    SHORT(0)                              /* overlay */
    LONG(0)
  }

  .text 0 : AT(0x20) {
    KEEP(*(.startup))
    KEEP(*(.once))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;

  /* Data from offset 16, so that no object has the address of a null pointer. */
  .rodata 16 : AT(0x20 + SIZEOF(.text) + 16) { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __file_end = .;
  __file_size = 0x20 + SIZEOF(.text) + __file_end;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __stack_bottom = .;
  . = . + __stack_size;
  __stack_top = .;
  __data_paragraphs = (__stack_top + 15) / 16;
  __far_paragraph = __data_paragraphs;

  /* From the program segment prefix: its 16 paragraphs, code, data, far. */
  __paragraphs = 16 + __code_paragraphs + __data_paragraphs + __far_paragraphs;
  __memory = __paragraphs * 16;
  __extra_paragraphs = __paragraphs - 16 - (__file_size - 0x20 + 15) / 16;
  /* DOSBox sizes the image by whole 512-byte pages: the least it is asked
     for beyond them makes a load need no more than the memory in all; a DOS
     that sizes it by the byte gives up to the most. */
  __least_paragraphs = __paragraphs - 16 - ((__file_size + 511) / 512 * 512 - 0x20) / 16;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.got*) *(.rel*) }
}

ASSERT(__stack_top <= 0xFFF0, "data and stack do not fit their 64 KB segment")
ASSERT(__far_end <= 0xFFF0, "the far buffers do not fit their 64 KB segment")
ASSERT(SIZEOF(.text) <= 0xFFF0, "the code does not fit its 64 KB segment")
ASSERT(__memory <= __memory_limit, "the program takes more memory than its limit")
ASSERT(256 + (__file_size + 511) / 512 * 512 - 0x20 + __least_paragraphs * 16 <= __memory_limit,
       "the program needs more memory to load than its limit")
