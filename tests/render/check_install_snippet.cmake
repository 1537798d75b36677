# The panel section of docs/install.md must place all seven gauges and their
# six click spots: it is rendered as a user pastes it, a [WindowNN] section
# of its own named under [Window Titles], with no warning. With SCENARIO, that scenario runs on it and
# must hold.
#   cmake -DPANEL=korvane-panel[.exe] [-DWINE=wine64 -DWINEPREFIX=dir] -DOUT=dir
#         [-DSCENARIO=file] -P check_install_snippet.cmake   (from the source directory)
file(READ docs/install.md text)
string(REGEX MATCH "```cfg\n([^`]*)```" block "${text}")
if(NOT block)
  message(FATAL_ERROR "docs/install.md has no ```cfg block of panel lines")
endif()
set(lines "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "Korvane![A-Za-z0-9_]+" gauges "${lines}")
list(LENGTH gauges count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "docs/install.md places ${count} gauges, expected all seven: ${gauges}")
endif()
string(REGEX MATCHALL "KorvaneControls![A-Za-z0-9_]+" spots "${lines}")
list(LENGTH spots count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "docs/install.md places ${count} click-spot gauges, expected six: ${spots}")
endif()
# Afresh, so that no picture of an earlier run is compared.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
if(NOT lines MATCHES "^(//[^\n]*\n)*\\[Window[0-9][0-9]\\]\n")
  message(FATAL_ERROR "the first cfg block of docs/install.md is not a complete [WindowNN] section")
endif()
# With the menu line that install.md has the user add under [Window Titles].
string(REGEX MATCH "\\[(Window[0-9][0-9])\\]" window "${lines}")
file(WRITE ${OUT}/panel.cfg "[Window Titles]\n${CMAKE_MATCH_1}=Korvane Avionics\n\n${lines}")
set(runner "")
if(WINE)
  set(runner ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} "WINEDLLOVERRIDES=mscoree,mshtml="
             WINEDEBUG=-all ${WINE})
endif()
# Paths relative to the source directory: the same text for both programs.
file(RELATIVE_PATH out ${CMAKE_CURRENT_SOURCE_DIR} ${OUT})
set(args render --panel ${out}/panel.cfg --out ${out})
if(SCENARIO)
  list(APPEND args --scenario ${SCENARIO})
endif()
execute_process(COMMAND ${runner} ${PANEL} ${args}
  RESULT_VARIABLE exit_code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT exit_code EQUAL 0 OR errors)
  message(FATAL_ERROR "the panel lines of docs/install.md do not render cleanly (exit ${exit_code}):\n${output}${errors}")
endif()
# With GOLDEN, every picture the scenario wrote must match the committed ones.
if(GOLDEN)
  execute_process(COMMAND ${COMPARE} ${GOLDEN} ${OUT} RESULT_VARIABLE differ
    OUTPUT_VARIABLE compared ERROR_VARIABLE differences)
  if(differ)
    message(FATAL_ERROR "${differences}the pictures differ from ${GOLDEN}")
  endif()
endif()
message("${output}")
