# Runs korvane-panel render with arguments and checks its exit code and
# that its output matches a regular expression.
#   cmake -DPANEL=korvane-panel "-DARGS=a;b" -DEXIT=2 "-DMATCH=regex" [-DFILES=a;b] -P ...
# FILES are files the run must have written (relative to the working directory).
execute_process(COMMAND ${PANEL} render ${ARGS}
  RESULT_VARIABLE exit_code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT exit_code STREQUAL "${EXIT}")
  message(FATAL_ERROR "render ${ARGS} exited with ${exit_code}, expected ${EXIT}:\n${output}${errors}")
endif()
if(NOT "${output}${errors}" MATCHES "${MATCH}")
  message(FATAL_ERROR "render ${ARGS} printed:\n${output}${errors}\nwhich does not match: ${MATCH}")
endif()
foreach(file IN LISTS FILES)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "render ${ARGS} did not write ${file}")
  endif()
endforeach()
message("${output}${errors}")
