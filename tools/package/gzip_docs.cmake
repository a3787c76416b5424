# Run by CPack after it has installed into its staging folder: the manual pages
# and the changelog are shipped compressed, as Debian's policy asks, with no
# time stamp in the gzip header so that the package is the same on every build.
file(GLOB_RECURSE staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
list(FILTER staged INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$|/share/doc/vantor/changelog$")
foreach(file IN LISTS staged)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
