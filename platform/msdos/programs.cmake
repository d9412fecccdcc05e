# The DOS backend and the programs (included by the top CMakeLists.txt in
# place of platform/ when DOSSUITE_DOS is on): .COM files, and vesk as an
# .EXE of the small model (exe.ld), whose buffers live in a segment of their
# own.
#
# Every program is linked twice: bin/NAME.COM (or .EXE), what a user gets,
# and test-bin/NAME.COM with the test hooks (test_hooks-dos.cpp) for the
# DOSBox harness. Sizes and stack are checked on the first.

# What each program may take: its stack, and its memory in all (below the
# figure given: "under 32 KB" is at most 32767 bytes).
set(dos_figures_Kelvaro 16384 32767)
set(dos_figures_Tarvek 16384 38911)
set(dos_figures_Orvantel 2048 12287)
set(dos_figures_Brintova 2048 12287)
# vesk: code, data and stack, and 55,000 bytes of far buffers, under 80 KB.
set(dos_figures_vesk 5296 81919)
# The seam's probe, a test program only (tests/dos/probe).
set(dos_figures_Seamprob 4096 65520)
set(dos_figures_Stackhog 2048 65520)
# Bounds of recursion for the stack check: Tarvek's walk goes one level per
# directory, and the backend's change_dir refuses a path past DOS's 66
# characters (X:\ and 63), so at most 32 levels below the root, one more
# for a level that fails, and the start: 34 frames.
set(dos_recursion_Tarvek --recursion walk_level=34)
# vesk's walk enters a subdirectory only while level_stack_room bytes of
# stack are free; the check proves that one level takes no more, and that
# the stack lets the walk start the engine at the eighth level.
include(${PROJECT_SOURCE_DIR}/search/level_stack_room.cmake)
set(dos_recursion_vesk --guard search_directory=${vesk_level_stack_room}:8)
# Programs linked as an .EXE.
set(dos_exe_programs vesk)

# This g++ keeps a frame pointer by default, whose set-up in every function
# and EBP-based addressing cost Orvantel about 5 % of its code. Set here,
# not in the toolchain file, whose flags a build folder takes only when it
# is first configured.
add_compile_options(-fomit-frame-pointer)

# Program code sees the seam only: an interface of include paths; the
# backend itself is linked into each program.
add_library(dosplatform INTERFACE)
# The seam finds this backend's types and far memory as backend/*.h.
target_include_directories(dosplatform INTERFACE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/include)

# What both backends share, then the DOS services themselves.
file(GLOB dos_common_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../common/*.cpp)
set(dos_backend_sources
    ${dos_common_sources}
    ${CMAKE_CURRENT_LIST_DIR}/console-dos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/far-dos.c
    ${CMAKE_CURRENT_LIST_DIR}/files-dos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program-dos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/runtime-dos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup-dos.S)
add_library(dosbackend STATIC ${dos_backend_sources})
target_link_libraries(dosbackend PUBLIC dosplatform)
add_library(dosbackend_test STATIC ${dos_backend_sources} ${CMAKE_CURRENT_LIST_DIR}/test_hooks-dos.cpp)
target_link_libraries(dosbackend_test PUBLIC dosplatform)
target_compile_definitions(dosbackend_test PRIVATE DOSSUITE_TEST_HOOKS)

set(dos_linker_script ${CMAKE_CURRENT_LIST_DIR}/com.ld)
set(dos_exe_linker_script ${CMAKE_CURRENT_LIST_DIR}/exe.ld)
set(dos_stack_check ${PROJECT_SOURCE_DIR}/scripts/dos-stack-check.py)
set_property(GLOBAL PROPERTY dos_programs "")

# The user's program; its test twin is made by finish_dos_programs, once
# every program's own libraries and definitions are known.
function(add_dos_com_program name)
  add_executable(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY dos_programs ${name})
endfunction()

# Links one program (ELF) to a .COM file with the linker script and the
# program's figures; the user's build also gets the stack check.
function(dos_link_com target com_dir figures_of checked)
  list(GET dos_figures_${figures_of} 0 stack)
  list(GET dos_figures_${figures_of} 1 memory)
  if(NOT checked)
    set(memory 65520)  # the hooks add to test builds; the segment is their limit
  endif()
  string(TOUPPER ${figures_of} upper)
  set(script ${dos_linker_script})
  set(extension COM)
  if(figures_of IN_LIST dos_exe_programs)
    set(script ${dos_exe_linker_script})
    set(extension EXE)
    if(NOT checked)
      set(memory 655360)  # the hooks add to test builds; DOS memory is their limit
    endif()
  endif()
  set(elf $<TARGET_FILE:${target}>)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  target_link_options(${target} PRIVATE -T ${script} -Wl,--defsym=__stack_size=${stack}
                      -Wl,--defsym=__memory_limit=${memory} -Wl,-Map=${map})
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${script} SUFFIX .elf
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/elf)
  set(com ${com_dir}/${upper}.${extension})
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${com_dir} COMMAND objcopy -O binary ${elf} ${com})
  if(checked)
    list(APPEND commands COMMAND python3 ${dos_stack_check} --elf ${elf} --map ${map} --stack ${stack}
         --memory ${memory} --name ${upper}.${extension} ${dos_recursion_${figures_of}})
  endif()
  add_custom_command(OUTPUT ${com} ${commands} DEPENDS ${target} ${dos_stack_check} VERBATIM)
  add_custom_target(${target}_com ALL DEPENDS ${com})
endfunction()

function(finish_dos_programs)
  get_property(programs GLOBAL PROPERTY dos_programs)
  foreach(name ${programs})
    get_target_property(source_dir ${name} SOURCE_DIR)
    get_target_property(sources ${name} SOURCES)
    get_target_property(libraries ${name} LINK_LIBRARIES)
    get_target_property(definitions ${name} COMPILE_DEFINITIONS)
    get_target_property(options ${name} COMPILE_OPTIONS)
    set(absolute "")
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE full)
      list(APPEND absolute ${full})
    endforeach()
    if(NOT libraries)
      set(libraries "")
    endif()
    target_link_libraries(${name} PRIVATE dosbackend)
    if(name IN_LIST DOSSUITE_DOS_TEST_PROGRAMS)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    else()
      dos_link_com(${name} ${CMAKE_BINARY_DIR}/bin ${name} TRUE)
    endif()

    add_executable(${name}_test ${absolute})
    target_link_libraries(${name}_test PRIVATE ${libraries} dosbackend_test)
    if(definitions)
      target_compile_definitions(${name}_test PRIVATE ${definitions})
    endif()
    if(options)
      target_compile_options(${name}_test PRIVATE ${options})
    endif()
    dos_link_com(${name}_test ${CMAKE_BINARY_DIR}/test-bin ${name} FALSE)
  endforeach()
endfunction()
