# Installs the release zip as its readme.txt says, into fresh folders laid
# out as a simulator's, and checks the aircraft's panel with the zip's own
# korvane-panel.exe under Wine, running the readme's commands as written.
# Both ways of installing: as an add-on (the whole folder in the add-ons
# folder) and by copying Korvane.dll and KorvaneControls into the
# simulator's Gauges folder, after which the zip's own KorvaneControls is
# moved away so that only the installed one can be found. Each time the
# pasted window renders with every click spot placed and no warning, a
# click on the COM1 tuning knob changes the frequency, and the readme's knob
# check finds every gauge's controls working.
#   cmake -DZIP_DIR=<folder of the zip> -DWINE=wine64 -DWINEPREFIX=<dir> -DWORK_DIR=<scratch>
#         -P check_user_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(GLOB zip ${ZIP_DIR}/Korvane-*.zip)
list(LENGTH zip count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one release zip in ${ZIP_DIR}, found [${zip}]")
endif()

# The simulator: its Gauges folder, an aircraft with a panel of its own,
# and the user's add-ons folder.
set(sim "${WORK_DIR}/Lockheed Martin/Prepar3D v4")
set(aircraft "${sim}/SimObjects/Airplanes/Trainer/panel")
set(addons "${WORK_DIR}/Documents/Prepar3D v4 Add-ons")
set(download "${WORK_DIR}/Downloads")
file(MAKE_DIRECTORY "${sim}/Gauges" "${aircraft}" "${addons}" "${download}")
set(original "[Window Titles]\nWindow00=Main Panel\n\n[Window00]\nsize_mm=640,480\nvisible=1\n\
gauge00=Trainer!Airspeed, 10, 10, 120, 120\n")

function(unpack into)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY "${into}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${into}/Korvane")
    message(FATAL_ERROR "${zip} does not unpack as Korvane\\ into ${into}")
  endif()
endfunction()

# Z:\... for a path of this machine, as Wine maps /.
function(windows_path out path)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

# The readme's steps 2 and 4: back up panel.cfg, paste panel-snippet.cfg
# at its end and name the window under [Window Titles].
function(paste_snippet korvane)
  file(WRITE "${aircraft}/panel.cfg" "${original}")
  file(COPY_FILE "${aircraft}/panel.cfg" "${aircraft}/panel.cfg.bak")
  file(READ "${korvane}/panel-snippet.cfg" snippet)
  file(READ "${aircraft}/panel.cfg" panel)
  string(REPLACE "[Window Titles]\n" "[Window Titles]\nWindow09=Korvane Avionics\n" panel "${panel}")
  file(WRITE "${aircraft}/panel.cfg" "${panel}\n${snippet}")
endfunction()

# The readme's command line for korvane-panel.exe that starts with WORDS.
function(readme_command out words)
  set(found "")
  foreach(line IN LISTS readme_lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^${words} ")
      set(found "${line}")
      break()
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "readme.txt shows no '${words} ...' command")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Runs a readme command in the folder `korvane`, its placeholders replaced,
# under Wine, with a scenario that clicks the COM1 outer knob's right half
# (122.30 becomes 123.30).
set(clicks "${WORK_DIR}/com1-knob.scenario")
file(WRITE ${clicks} "cycle\nexpect var 23 0x2230\nclick Window09 380 428\nexpect var 23 0x2330\n")
function(check label korvane command)
  string(REGEX REPLACE "^wine " "" command "${command}")
  windows_path(panel "${aircraft}/panel.cfg")
  windows_path(module "${sim}/Gauges/Korvane.dll")
  file(RELATIVE_PATH relative "${korvane}" "${aircraft}/panel.cfg")
  string(REPLACE "\"...\\panel.cfg\"" "\"${panel}\"" command "${command}")
  string(REPLACE "\"...\\Gauges\\Korvane.dll\"" "\"${module}\"" command "${command}")
  string(REPLACE "\".../panel.cfg\"" "\"${relative}\"" command "${command}")
  if(command MATCHES "\\.\\.\\.")
    message(FATAL_ERROR "${label}: a placeholder of the readme's command is left: ${command}")
  endif()
  separate_arguments(args WINDOWS_COMMAND "${command}")
  list(POP_FRONT args program)
  windows_path(scenario "${clicks}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} "WINEDLLOVERRIDES=mscoree,mshtml="
            WINEDEBUG=-all ${WINE} "${korvane}/${program}" ${args} --scenario ${scenario}
    WORKING_DIRECTORY "${korvane}" RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  # The aircraft's own gauge is another module's: its warning stands alone.
  string(REGEX REPLACE "[^\n]*panel\\.cfg:[0-9]+: gauge Trainer!Airspeed skipped: [^\n]*\n" "" errors
         "${errors}")
  if(NOT status EQUAL 0 OR errors)
    message(FATAL_ERROR "${label}: '${command}' (exit ${status}):\n${output}${errors}")
  endif()
  if(NOT EXISTS "${korvane}/check/Window09.png")
    message(FATAL_ERROR "${label}: '${command}' drew no check/Window09.png:\n${output}")
  endif()
  if(NOT output MATCHES "KorvaneControls!RadioCom1Nav1_1 \\([0-9]+, [0-9]+\\): area at line")
    message(FATAL_ERROR "${label}: the click reached no click spot:\n${output}")
  endif()
  file(REMOVE_RECURSE "${korvane}/check")
  message(STATUS "${label}: ${command}")
endfunction()

# The readme's knob check, as written, on the installed panel: every gauge's
# controls work, the COM1 outer knob's right half a megahertz up.
function(knob_check label korvane command)
  windows_path(panel "${aircraft}/panel.cfg")
  windows_path(module "${sim}/Gauges/Korvane.dll")
  string(REPLACE "\"...\\panel.cfg\"" "\"${panel}\"" command "${command}")
  string(REPLACE "\"...\\Gauges\\Korvane.dll\"" "\"${module}\"" command "${command}")
  separate_arguments(args WINDOWS_COMMAND "${command}")
  list(POP_FRONT args program)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} "WINEDLLOVERRIDES=mscoree,mshtml="
            WINEDEBUG=-all ${WINE} "${korvane}/${program}" ${args}
    WORKING_DIRECTORY "${korvane}" RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR errors OR NOT output MATCHES "and every gauge's controls work" OR
     NOT output MATCHES "COM1 MHz \\(outer knob\\), right half', left click: COM1 frequency [0-9.]+ -> [0-9.]+ MHz")
    message(FATAL_ERROR "${label}: '${command}' (exit ${status}):\n${output}${errors}")
  endif()
  message(STATUS "${label}: ${command}")
endfunction()

# The readme itself, as the zip holds it.
unpack("${download}")
file(STRINGS "${download}/Korvane/readme.txt" readme_lines REGEX "^ +")
readme_command(addon_check "korvane-panel.exe render --panel")
readme_command(copied_check "korvane-panel.exe render --module")
readme_command(wine_check "wine korvane-panel.exe")
readme_command(addon_knobs "korvane-panel.exe check --panel")
readme_command(copied_knobs "korvane-panel.exe check --module")

# Step 3a: the whole folder into the add-ons folder.
unpack("${addons}")
paste_snippet("${addons}/Korvane")
check(add-on "${addons}/Korvane" "${addon_check}")
check(add-on-wine "${addons}/Korvane" "${wine_check}")
knob_check(add-on-knobs "${addons}/Korvane" "${addon_knobs}")

# Step 3b: Korvane.dll and the folder KorvaneControls into the simulator's
# Gauges folder; the download's own copy of the spots is then moved away.
file(COPY "${download}/Korvane/Gauges/Korvane.dll" "${download}/Korvane/Gauges/KorvaneControls"
     DESTINATION "${sim}/Gauges")
file(RENAME "${download}/Korvane/Gauges/KorvaneControls" "${download}/KorvaneControls-moved-away")
file(REMOVE_RECURSE "${addons}/Korvane")
paste_snippet("${download}/Korvane")
check(copied "${download}/Korvane" "${copied_check}")
knob_check(copied-knobs "${download}/Korvane" "${copied_knobs}")

# The backup undoes it all.
file(READ "${aircraft}/panel.cfg.bak" backup)
if(NOT backup STREQUAL original)
  message(FATAL_ERROR "panel.cfg.bak is not the aircraft's panel.cfg as it was")
endif()
