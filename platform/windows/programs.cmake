# The Windows backend and the programs (included by the top CMakeLists.txt in
# place of platform/ when DOSSUITE_WINDOWS is on): 64-bit console programs,
# vesk.exe, tarvek.exe, orvantel.exe, brintova.exe and kelvaro.exe, each
# linked statically. The test helpers that the Wine runner of the program
# cases starts (tests/windows) are built in test-bin/, never packaged.

file(GLOB windows_common_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../common/*.cpp)
file(GLOB windows_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
# The pair search is plain x86-64 code with no host call: the host's serves here too.
add_library(dosplatform STATIC ${windows_common_sources} ${windows_sources}
                               ${PROJECT_SOURCE_DIR}/platform/host/pair_search.cpp)
# The seam finds this backend's types and far memory as backend/*.h.
target_include_directories(dosplatform PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR}/include)
# Wide-character Windows calls only; no min/max macros in the way.
target_compile_definitions(dosplatform PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
set_property(GLOBAL PROPERTY windows_programs "")

# A program of the suite as NAME.exe in lower case (Windows folds case, and
# its users type names in lower case), statically linked in at most 1 MiB.
set(windows_size_check ${CMAKE_CURRENT_LIST_DIR}/size-check.cmake)
function(add_windows_program name)
  add_executable(${name} ${ARGN})
  string(TOLOWER ${name} lower)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${lower})
  target_link_libraries(${name} PRIVATE dosplatform)
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DLIMIT=1048576 -P ${windows_size_check}
                     VERBATIM)
  set_property(GLOBAL APPEND PROPERTY windows_programs ${name})
endfunction()

# The test helpers, the zip of the five programs.
function(finish_windows_programs)
  set(helper_dir ${CMAKE_BINARY_DIR}/test-bin)
  # The seam's probe, built from the same source as on the host and on DOS.
  add_windows_program(Seamprob ${PROJECT_SOURCE_DIR}/tests/dos/probe/seamprobe.cpp)
  target_compile_options(Seamprob PRIVATE -fno-exceptions -fno-rtti)
  # The started programs of the cases: "ciao", the command tail, a wait for Ctrl-C.
  foreach(helper hello tail attesa)
    add_executable(${helper}_helper ${PROJECT_SOURCE_DIR}/tests/windows/helpers/${helper}.cpp)
    set_target_properties(${helper}_helper PROPERTIES OUTPUT_NAME ${helper})
  endforeach()
  set_target_properties(Seamprob hello_helper tail_helper attesa_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${helper_dir})

  set(programs vesk Tarvek Orvantel Brintova Kelvaro)
  install(TARGETS ${programs} RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_PACKAGE_NAME ${PROJECT_NAME} PARENT_SCOPE)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
endfunction()
