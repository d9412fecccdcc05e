# The 16-bit DOS build: Debian's g++ making real-mode code for the 386 and
# later (-m16), freestanding, with GCC's own headers and three tiny wrappers
# (platform/msdos/include) instead of the C library's, linked to .COM files.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_ASM_COMPILER gcc)
# No try-compile links: there is no C library to link against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(DOSSUITE_DOS ON CACHE BOOL "Build the 16-bit DOS programs" FORCE)

execute_process(COMMAND g++ -print-file-name=include OUTPUT_VARIABLE dos_gcc_include
                OUTPUT_STRIP_TRAILING_WHITESPACE)
# -fno-pic: Debian's g++ makes position-independent code by default, which
# -m16 cannot relocate. -mregparm=3: arguments in registers, smaller calls
# (the assembly entry points say regparm(0)). -fwrapv: 32-bit sums wrap, as
# DOS numbers do, instead of being undefined. -fcallgraph-info=su: the call
# graph with frame sizes for scripts/dos-stack-check.py. No clones of a
# function for some of its callers, no copies of a function's start inlined
# and none of a function called once: each would be smaller alone, but
# together they made the programs' code larger (Orvantel and vesk by about
# 3 %), and memory is what the figures bound.
# (-fomit-frame-pointer is set in platform/msdos/programs.cmake.)
set(dos_flags
    "-m16 -march=i386 -ffreestanding -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector"
    " -mpreferred-stack-boundary=2 -malign-data=abi -ffunction-sections -fdata-sections"
    " -fcallgraph-info=su -mregparm=3 -fwrapv"
    " -fno-ipa-sra -fno-ipa-cp-clone -fno-partial-inlining -fno-inline-functions-called-once"
    " -nostdinc -isystem ${CMAKE_CURRENT_LIST_DIR}/../platform/msdos/include -isystem ${dos_gcc_include}")
string(CONCAT dos_flags ${dos_flags})
set(CMAKE_CXX_FLAGS_INIT
    "${dos_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
# C only where GCC's named address spaces are needed (__seg_fs, C only).
set(CMAKE_C_FLAGS_INIT "${dos_flags} -std=gnu11")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -nostartfiles -static -no-pie -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
