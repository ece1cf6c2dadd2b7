# The next-run page must not depend on the order the runs are given in: draws bay 3 with a
# 12:00 and a 09:00 run given both ways round and expects the same picture (the 09:00 run).
foreach(var RENDER_PNG FLASH OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
set(late "3,12:00,0,Późny")
set(early "3,09:00,0,Wczesny")
execute_process(COMMAND ${RENDER_PNG} --flash ${FLASH} --time 2016-05-10T08:05:09 --run ${late} --run ${early}
                        ${OUT}/late-first RESULT_VARIABLE rc1 OUTPUT_QUIET)
execute_process(COMMAND ${RENDER_PNG} --flash ${FLASH} --time 2016-05-10T08:05:09 --run ${early} --run ${late}
                        ${OUT}/early-first RESULT_VARIABLE rc2 OUTPUT_QUIET)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "render-png failed: ${rc1} ${rc2}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/late-first/bay3.png ${OUT}/early-first/bay3.png
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "bay 3 shows another next run when the runs are given in another order")
endif()
