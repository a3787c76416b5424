# Run by CPack after it has installed (and stripped) into its staging folder,
# for what Debian's policy asks beyond that: the manual pages and the changelog
# compressed, with no time stamp in the gzip header so that the package is the
# same on every build, and the programs without the compiler's .comment note.
file(GLOB_RECURSE staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
set(docs ${staged})
list(FILTER docs INCLUDE REGEX "/share/man/man[1-9]/[^/]+\\.[1-9]$|/share/doc/vantor/changelog$")
foreach(file IN LISTS docs)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
set(programs ${staged})
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
foreach(file IN LISTS programs)
  # The packed program is stripped already and carries its payload after the
  # last section, which objcopy would drop: it is shipped as it was built.
  file(SIZE ${file} size)
  math(EXPR mark_at "${size} - 8")
  file(READ ${file} mark OFFSET ${mark_at} LIMIT 4)
  if(mark STREQUAL "VNTR")
    continue()
  endif()
  execute_process(COMMAND ${CPACK_VANTOR_OBJCOPY} --remove-section=.comment ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objcopy ${file} failed")
  endif()
endforeach()
