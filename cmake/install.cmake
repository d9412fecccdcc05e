# What `cmake --install` puts under the prefix, and the Debian package CPack
# makes of the same files: the five programs in bin/ (with lower-case links
# for the four mixed-case names), doscmd in libexec/dossuite/ (a helper of the
# runners, not a command of its own), the manual pages. Test helpers such as
# dosprobe are never installed.

# Only a host build installs: the interpreter is a host program.
if(NOT TARGET doscmd)
  return()
endif()
set(dossuite_programs vesk Tarvek Orvantel Brintova Kelvaro)
set(dossuite_libexecdir ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME})

install(TARGETS ${dossuite_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS doscmd RUNTIME DESTINATION ${dossuite_libexecdir})

# Lower-case links for the mixed-case names (and their manual pages), made at
# install time so that DESTDIR, --prefix and CPack's staging all get them;
# relative, so that the tree can be moved.
install(CODE "set(dossuite_programs \"${dossuite_programs}\")
set(dossuite_bindir \"${CMAKE_INSTALL_BINDIR}\")
set(dossuite_man1dir \"${CMAKE_INSTALL_MANDIR}/man1\")")
install(CODE [[
  foreach(name ${dossuite_programs})
    string(TOLOWER ${name} lower)
    if(lower STREQUAL name)
      continue()
    endif()
    foreach(pair "${dossuite_bindir}/${lower};${name}" "${dossuite_man1dir}/${lower}.1.gz;${name}.1.gz")
      list(GET pair 0 link)
      list(GET pair 1 target)
      set(link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${link}")
      message(STATUS "Installing: ${link} -> ${target}")
      file(CREATE_LINK ${target} ${link} SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${link})
    endforeach()
  endforeach()
]])

set(DOSSUITE_MAINTAINER "DOS suite maintainers <dossuite@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DOSSUITE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "five Italian text-mode DOS tools, run on Linux")
set(CPACK_PACKAGE_DESCRIPTION
    "Small DOS command-line programs with Italian texts, running on Linux
through their own DOS and PC console layer: vesk searches a string in files
and cuts every file at each occurrence into numbered extraction files;
Tarvek runs a command in every directory of a tree; Orvantel and Brintova
run a command on every hard disk or floppy drive (drive letters are mapped
to host directories with DOSHOST_DRIVES); Kelvaro counts the files of a
directory and their bytes. The lower-case names tarvek, orvantel, brintova
and kelvaro work too.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
