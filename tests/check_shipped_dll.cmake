# Checks what the shipped Korvane.dll shows a host: it exports exactly the
# data records Linkage and ImportTable, undecorated, and imports only from
# Windows system DLLs (no libstdc++, libgcc or winpthread DLLs).
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DDLL=Korvane.dll -P check_shipped_dll.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE exit_code)
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${DLL}")
endif()

set(system_dlls KERNEL32.dll msvcrt.dll USER32.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${DLL}: no import table found")
endif()
list(TRANSFORM imports REPLACE "^DLL Name: " "")
list(TRANSFORM imports STRIP)
foreach(name IN LISTS imports)
  if(NOT name IN_LIST system_dlls AND NOT name MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${DLL} imports from ${name}, which is not a Windows system DLL")
  endif()
endforeach()

# The export name table: lines such as "	[   0] Linkage" after "[Ordinal/Name Pointer] Table".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" table "${dump}")
set(rows "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^ \t\n]+" names "${rows}")
list(TRANSFORM names REPLACE "^\\[ *[0-9]+\\] " "")
list(SORT names)
if(NOT names STREQUAL "ImportTable;Linkage")
  message(FATAL_ERROR "${DLL} exports [${names}], expected exactly ImportTable and Linkage")
endif()
message(STATUS "${DLL}: exports ${names}; imports ${imports}")
