# Runs the capture tool twice over the whole show and compares the frame hashes:
# every run must give the same pictures.
foreach(run a b)
  execute_process(COMMAND ${TOOL} --hashes OUTPUT_FILE ${OUT}/show_hashes_${run}.txt
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "vantor-capture --hashes failed: ${status}")
  endif()
  file(SHA256 ${OUT}/show_hashes_${run}.txt sum_${run})
  file(STRINGS ${OUT}/show_hashes_${run}.txt lines_${run})
  list(LENGTH lines_${run} count_${run})
endforeach()
if(count_a LESS 1000)
  message(FATAL_ERROR "only ${count_a} frames")
endif()
if(NOT sum_a STREQUAL sum_b)
  message(FATAL_ERROR "two runs over the show gave different frames")
endif()
message(STATUS "${count_a} frames, identical in both runs")
