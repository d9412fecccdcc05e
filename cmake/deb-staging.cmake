# Run by CPack between staging the install and building the Debian package
# (CPACK_PRE_BUILD_SCRIPTS): the files only the package holds, and the
# binaries without the compilers' notes that strip leaves in.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})

file(MAKE_DIRECTORY ${doc})
# gzip -n: no name and no time stamp, so the same changelog gives the same file.
execute_process(COMMAND gzip -9 -n -c ${CPACK_DOSSUITE_DEBIAN_DIR}/changelog
                OUTPUT_FILE ${doc}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_DOSSUITE_DEBIAN_DIR}/lintian-overrides ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})

file(GLOB programs LIST_DIRECTORIES false ${root}/bin/* ${root}/libexec/${CPACK_PACKAGE_NAME}/*)
foreach(program ${programs})
  if(NOT IS_SYMLINK ${program})
    execute_process(COMMAND ${CPACK_DOSSUITE_OBJCOPY} --remove-section=.comment ${program}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
