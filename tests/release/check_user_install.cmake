# Installs the release zip as its page install.html says, into fresh folders
# laid out as a simulator's, on both ways of installing: as an add-on and by
# copying. The steps are read from the page itself: each block it marks
# <pre data-steps="add-on copying"> is a step of the ways it names, in page
# order, so that a step changed in the page changes what runs here. Each
# route starts from a fresh download and simulator and runs its steps as a
# user would under Wine:
#   bat   each line a command in a command prompt (wine cmd /c), its
#         placeholders ("...\panel.cfg", "...\Gauges", "...\Prepar3D v4
#         Add-ons") the folders made here; "cd /d" changes the folder the
#         lines after it run in;
#   sh    each line in a terminal (sh -c), ".../panel.cfg" the aircraft's;
#   cfg   the lines under [Window Titles] added below the panel's titles,
#         as the page has the user do in Notepad.
# Before the first korvane-panel.exe command the download's own click spots
# are moved away, so that only the installed ones can be found. Every
# command must succeed; the panel check draws the window with nothing to
# mend, and the knob check finds every gauge's controls working. At the end
# panel.cfg is the aircraft's as it was, put back from its backup. Every
# command that readme.txt shows is one of the page's.
#   cmake -DZIP_DIR=<folder of the zip> -DWINE=wine64 -DWINEPREFIX=<dir> -DWORK_DIR=<scratch>
#         -P check_user_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(GLOB zip ${ZIP_DIR}/Korvane-*.zip)
list(LENGTH zip count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one release zip in ${ZIP_DIR}, found [${zip}]")
endif()

# The aircraft's panel as the user has it: CR LF, its last line without an
# end, another module's gauge in its main window.
set(original "[Window Titles]\r\nWindow00=Main Panel\r\n\r\n[Window00]\r\nsize_mm=640,480\r\n\
visible=1\r\ngauge00=Trainer!Airspeed, 10, 10, 120, 120")

# Z:\... for a path of this machine, as Wine maps /.
function(windows_path out path)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

function(unpack into)
  file(MAKE_DIRECTORY "${into}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY "${into}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${into}/Korvane")
    message(FATAL_ERROR "${zip} does not unpack as Korvane\\ into ${into}")
  endif()
endfunction()

# The page's steps: STEPS_<n>_ROUTES, _LANG and _LINES for each marked block.
unpack("${WORK_DIR}/page")
file(READ "${WORK_DIR}/page/Korvane/install.html" page)
string(REPLACE "\r" "" page "${page}")
# A list item may hold no ';' (the entities have one): kept as a word until
# a block is taken apart.
string(REPLACE ";" "@SEMICOLON@" page "${page}")
string(REGEX MATCHALL "<pre data-steps=\"[^\"]*\"><code class=\"language-[a-z]+\">[^<]*</code></pre>"
       blocks "${page}")
list(LENGTH blocks step_count)
if(step_count EQUAL 0)
  message(FATAL_ERROR "install.html marks no steps (<pre data-steps=\"...\">)")
endif()
set(index 0)
set(page_commands "")
foreach(block IN LISTS blocks)
  string(REGEX MATCH "^<pre data-steps=\"([^\"]*)\"><code class=\"language-([a-z]+)\">(.*)</code></pre>$"
         _ "${block}")
  string(REPLACE "@SEMICOLON@" ";" body "${CMAKE_MATCH_3}")
  string(REPLACE "&lt;" "<" body "${body}")
  string(REPLACE "&gt;" ">" body "${body}")
  string(REPLACE "&quot;" "\"" body "${body}")
  string(REPLACE "&#x27;" "'" body "${body}")
  string(REPLACE "&amp;" "&" body "${body}")
  string(REPLACE ";" "\\;" body "${body}")
  string(REPLACE "\n" ";" lines "${body}")
  set(STEPS_${index}_ROUTES "${CMAKE_MATCH_1}")
  set(STEPS_${index}_LANG "${CMAKE_MATCH_2}")
  set(STEPS_${index}_LINES "${lines}")
  list(APPEND page_commands ${lines})
  math(EXPR index "${index} + 1")
endforeach()

# Every command readme.txt shows, the page shows.
file(STRINGS "${WORK_DIR}/page/Korvane/readme.txt" readme_lines REGEX "^ +(wine )?korvane-panel.exe [a-z]+ --")
foreach(line IN LISTS readme_lines)
  string(STRIP "${line}" line)
  if(NOT line IN_LIST page_commands)
    message(FATAL_ERROR "readme.txt shows '${line}', which is no step of install.html")
  endif()
endforeach()

# The placeholders of a line replaced by this route's folders, for the
# Windows command prompt (bat) or a terminal (sh).
function(fill out line lang)
  if(lang STREQUAL "sh")
    string(REPLACE "\".../panel.cfg\"" "\"${aircraft}/panel.cfg\"" line "${line}")
  else()
    windows_path(w_addons "${addons}")
    windows_path(w_gauges "${sim}/Gauges")
    windows_path(w_aircraft "${aircraft}")
    string(REPLACE "\"...\\Prepar3D v4 Add-ons" "\"${w_addons}" line "${line}")
    string(REPLACE "\"...\\Gauges" "\"${w_gauges}" line "${line}")
    string(REPLACE "\"...\\panel.cfg" "\"${w_aircraft}\\panel.cfg" line "${line}")
  endif()
  if(line MATCHES "\\.\\.\\.")
    message(FATAL_ERROR "${route}: a placeholder of install.html's step is left: ${line}")
  endif()
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

set(wine_env WINEPREFIX=${WINEPREFIX} "WINEDLLOVERRIDES=mscoree,mshtml=" WINEDEBUG=-all)

# What a korvane-panel command of the page must have done.
function(check_program label line status output errors)
  if(NOT status EQUAL 0 OR errors)
    message(FATAL_ERROR "${label}: '${line}' (exit ${status}):\n${output}${errors}")
  endif()
  if(line MATCHES "korvane-panel.exe render ")
    if(NOT EXISTS "${cwd}/check/Window09.png" OR NOT output MATCHES "checked [^\n]*: nothing to mend")
      message(FATAL_ERROR "${label}: '${line}' drew no check/Window09.png with nothing to mend:\n${output}")
    endif()
    file(REMOVE_RECURSE "${cwd}/check")
    set(rendered TRUE PARENT_SCOPE)
  elseif(line MATCHES "korvane-panel.exe check ")
    if(NOT output MATCHES "and every gauge's controls work" OR
       NOT output MATCHES "COM1 MHz \\(outer knob\\), right half', left click: COM1 frequency [0-9.]+ -> [0-9.]+ MHz")
      message(FATAL_ERROR "${label}: '${line}' found controls that do not work:\n${output}")
    endif()
    set(knobs TRUE PARENT_SCOPE)
  endif()
endfunction()

# The [Window Titles] lines of a cfg step that the panel lacks, added below
# the titles it has, its CR LF kept (file(READ) gives lines ending in LF).
function(add_titles lines)
  file(READ "${aircraft}/panel.cfg" panel)
  file(SIZE "${aircraft}/panel.cfg" bytes)
  string(LENGTH "${panel}" read)
  set(under FALSE)
  foreach(line IN LISTS lines)
    if(line STREQUAL "[Window Titles]")
      set(under TRUE)
    elseif(under AND line MATCHES "^Window[0-9]+=" AND NOT panel MATCHES "\n${line}\n")
      string(REGEX MATCH "\\[Window Titles\\]\n(Window[0-9]+=[^\n]*\n)*" titles "${panel}")
      if(NOT titles)
        message(FATAL_ERROR "${route}: the panel has no [Window Titles] section to add '${line}' to")
      endif()
      string(REPLACE "${titles}" "${titles}${line}\n" panel "${panel}")
    endif()
  endforeach()
  if(bytes GREATER read) # the file's line ends are CR LF
    string(REPLACE "\n" "\r\n" panel "${panel}")
  endif()
  file(WRITE "${aircraft}/panel.cfg" "${panel}")
endfunction()

foreach(route IN ITEMS add-on copying)
  set(root "${WORK_DIR}/${route}")
  set(sim "${root}/Lockheed Martin/Prepar3D v4")
  set(aircraft "${sim}/SimObjects/Airplanes/Trainer/panel")
  set(addons "${root}/Documents/Prepar3D v4 Add-ons")
  set(download "${root}/Downloads")
  file(MAKE_DIRECTORY "${sim}/Gauges" "${aircraft}" "${addons}")
  file(WRITE "${aircraft}/panel.cfg" "${original}")
  unpack("${download}")
  set(cwd "${download}/Korvane") # the command prompt opened in the unpacked folder
  set(isolated FALSE)
  set(rendered FALSE)
  set(knobs FALSE)
  set(ran 0)
  math(EXPR last "${step_count} - 1")
  foreach(i RANGE ${last})
    string(REPLACE " " ";" routes "${STEPS_${i}_ROUTES}")
    if(NOT route IN_LIST routes)
      continue()
    endif()
    set(lang "${STEPS_${i}_LANG}")
    if(lang STREQUAL "cfg")
      add_titles("${STEPS_${i}_LINES}")
      continue()
    endif()
    foreach(line IN LISTS STEPS_${i}_LINES)
      fill(command "${line}" "${lang}")
      if(command MATCHES "^cd /d \"Z:(.*)\"$")
        string(REPLACE "\\" "/" cwd "${CMAKE_MATCH_1}")
        continue()
      endif()
      if(NOT isolated AND command MATCHES "korvane-panel.exe ")
        file(RENAME "${download}/Korvane/Gauges/KorvaneControls" "${root}/KorvaneControls-moved-away")
        set(isolated TRUE)
      endif()
      if(lang STREQUAL "bat")
        file(WRITE "${root}/step.bat" "@echo off\r\n${command}\r\n")
        windows_path(script "${root}/step.bat")
        set(run ${CMAKE_COMMAND} -E env ${wine_env} ${WINE} cmd /c ${script})
      elseif(lang STREQUAL "sh")
        set(run ${CMAKE_COMMAND} -E env ${wine_env} sh -c "${command}")
      else()
        message(FATAL_ERROR "install.html marks a ${lang} block as a step: bat, sh or cfg expected")
      endif()
      execute_process(COMMAND ${run} WORKING_DIRECTORY "${cwd}" RESULT_VARIABLE status
        OUTPUT_VARIABLE output ERROR_VARIABLE errors)
      check_program("${route}" "${command}" "${status}" "${output}" "${errors}")
      math(EXPR ran "${ran} + 1")
      message(STATUS "${route}: ${command}")
    endforeach()
  endforeach()
  if(NOT rendered OR NOT knobs)
    message(FATAL_ERROR "${route}: install.html's steps check no panel (render) or no knobs (check)")
  endif()
  # The uninstalling step put the backup back: the panel is as it was, to
  # the byte.
  file(SHA256 "${aircraft}/panel.cfg" now)
  string(SHA256 was "${original}")
  if(NOT EXISTS "${aircraft}/panel.cfg.bak" OR NOT now STREQUAL was)
    file(READ "${aircraft}/panel.cfg" panel)
    message(FATAL_ERROR "${route}: after install.html's steps panel.cfg is not the aircraft's as "
                        "it was:\n${panel}")
  endif()
  message(STATUS "${route}: ${ran} commands of install.html ran")
endforeach()
