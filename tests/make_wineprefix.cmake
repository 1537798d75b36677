# Creates the Wine prefix the Wine tests share, once.
#   cmake -DWINE=wine64 -DWINEPREFIX=dir -P make_wineprefix.cmake
if(EXISTS ${WINEPREFIX}/system.reg)
  return()
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} "WINEDLLOVERRIDES=mscoree,mshtml="
          WINEDEBUG=-all ${WINE} wineboot --init
  RESULT_VARIABLE exit_code OUTPUT_QUIET ERROR_QUIET)
# wineboot returns before the server has written the registry: wait for it.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} wineserver -w
  OUTPUT_QUIET ERROR_QUIET)
if(NOT EXISTS ${WINEPREFIX}/system.reg)
  message(FATAL_ERROR "wineboot could not create ${WINEPREFIX} (exit ${exit_code})")
endif()
