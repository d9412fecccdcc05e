# What `cmake --install` puts under the prefix, and the Debian package CPack
# makes of the same files: the five programs in bin/ (with lower-case links
# for the four mixed-case names), doscmd in libexec/dossuite/ (a helper of the
# runners, not a command of its own), the manual pages, the licence in
# share/doc/dossuite/copyright. The package adds its Debian changelog and
# lintian's overrides (cmake/deb-staging.cmake). Test helpers such as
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

# The licence in Debian's machine-readable form, made from LICENSE (the MIT
# licence, which Debian names Expat).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the licence's terms")
endif()
set(license_holders ${CMAKE_MATCH_1})
# Continuation lines start with a blank; an empty line is a lone dot.
string(REGEX REPLACE "\n\n" "\n.\n" license_terms "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n" "\n " license_terms " ${license_terms}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: @PROJECT_NAME@
Comment: The MIT licence, as in the project's LICENSE file.

Files: *
Copyright: @license_holders@
License: Expat

License: Expat
@license_terms@
]] @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's version is the project's with the Debian revision of the
# latest entry of the package's changelog.
set(debian_dir ${PROJECT_SOURCE_DIR}/packaging/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_dir}/changelog)
file(STRINGS ${debian_dir}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${PROJECT_NAME} \\(([^)]+)-([^-)]+)\\) ")
  message(FATAL_ERROR "${debian_dir}/changelog: no version with a Debian revision on its first line")
endif()
set(debian_revision ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(WARNING "${debian_dir}/changelog: the latest entry is for ${CMAKE_MATCH_1}, the project is "
                  "${PROJECT_VERSION}: add an entry for the package")
endif()

# A placeholder on a reserved domain (.invalid): a package to be published
# names its real maintainer here. (A build configured before keeps the old
# placeholder on localhost in its cache, which lintian refuses.)
if(DOSSUITE_MAINTAINER STREQUAL "DOS suite maintainers <dossuite@localhost>")
  unset(DOSSUITE_MAINTAINER CACHE)
endif()
set(DOSSUITE_MAINTAINER "The dossuite authors <dossuite@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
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
# vesk loads the sound library at its first tone; without it a long tone rings the bell.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-staging.cmake)
set(CPACK_DOSSUITE_DEBIAN_DIR ${debian_dir})
set(CPACK_DOSSUITE_OBJCOPY ${CMAKE_OBJCOPY})
include(CPack)
