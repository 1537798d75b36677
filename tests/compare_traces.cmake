# Runs a scenario with the native korvane-panel and with the Windows one
# under Wine, and compares their traces byte for byte and their exit codes.
#   cmake -DPANEL=... -DWINDOWS_PANEL=...exe -DWINE=wine64 -DWINEPREFIX=dir
#         -DSCENARIO=relative/file.scenario -DOUT=trace-dir -P compare_traces.cmake
# Run from the source directory: the scenario path is relative to it, the
# same text for both programs, and the Windows program gets its trace path
# relative to it too, so no path needs translating.
string(REPLACE "/" "_" stem ${SCENARIO})
file(MAKE_DIRECTORY ${OUT})
set(native_trace ${OUT}/${stem}.native.jsonl)
set(windows_trace ${OUT}/${stem}.windows.jsonl)
file(REMOVE ${native_trace} ${windows_trace})
file(RELATIVE_PATH windows_trace_arg ${CMAKE_CURRENT_SOURCE_DIR} ${windows_trace})

execute_process(COMMAND ${PANEL} run ${SCENARIO} --trace ${native_trace}
  RESULT_VARIABLE native_exit OUTPUT_QUIET ERROR_VARIABLE native_err)
# A Wine process that cannot start under heavy parallel load ends without a
# trace; the programs are deterministic, so a second run only tells a failed
# start from a real difference.
foreach(attempt 1 2)
  file(REMOVE ${windows_trace})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} "WINEDLLOVERRIDES=mscoree,mshtml="
            WINEDEBUG=-all ${WINE} ${WINDOWS_PANEL} run ${SCENARIO} --trace ${windows_trace_arg}
    RESULT_VARIABLE windows_exit OUTPUT_QUIET ERROR_VARIABLE windows_err)
  if(native_exit STREQUAL windows_exit AND EXISTS ${windows_trace})
    break()
  endif()
  message("Windows run ${attempt}: exit ${windows_exit}: ${windows_err}")
endforeach()

if(NOT native_exit STREQUAL windows_exit)
  message(FATAL_ERROR "exit codes differ: native ${native_exit}, Windows ${windows_exit}\n"
                      "native: ${native_err}\nWindows: ${windows_err}")
endif()
if(NOT EXISTS ${windows_trace})
  message(FATAL_ERROR "the Windows program wrote no trace (exit ${windows_exit}): ${windows_err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${native_trace} ${windows_trace}
  RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "traces differ: ${native_trace} ${windows_trace}")
endif()
file(STRINGS ${native_trace} lines)
list(LENGTH lines count)
message("identical traces, ${count} lines, exit ${native_exit}")
