# Fails the build of a Windows program larger than its limit: cmake -P with
# -DPROGRAM=<file> -DLIMIT=<bytes>.
file(SIZE ${PROGRAM} size)
get_filename_component(name ${PROGRAM} NAME)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${name}: ${size} bytes, over its limit of ${LIMIT}")
endif()
