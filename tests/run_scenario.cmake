# Runs one scenario and checks korvane-panel's exit code.
#   cmake -DPANEL=korvane-panel -DSCENARIO=file -DEXPECTED_EXIT=0|1|2 -P run_scenario.cmake
# Prints the program's output, so that CTest can match it, and the marker
# KORVANE-WRONG-EXIT when the exit code differs (the test's
# FAIL_REGULAR_EXPRESSION, which wins over a matching pass expression).
execute_process(COMMAND ${PANEL} run ${SCENARIO}
  RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT exit_code STREQUAL "${EXPECTED_EXIT}")
  message(FATAL_ERROR "KORVANE-WRONG-EXIT: ${SCENARIO} exited with ${exit_code}, expected ${EXPECTED_EXIT}")
endif()
