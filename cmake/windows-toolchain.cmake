# The Windows console programs: Debian's mingw-w64 cross compiler for 64-bit
# Windows (the POSIX-threads flavour), every program linked statically so that
# it needs no DLL beside the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(DOSSUITE_WINDOWS ON CACHE BOOL "Build the Windows console programs" FORCE)
# Unused sections dropped, and no symbols: the programs stay small.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--gc-sections -s")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
