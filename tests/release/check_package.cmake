# Runs scripts/package twice, the second time under another time zone, umask
# and output directory, and checks the release zip: the same bytes both
# times; exactly the files it should hold; SHA256SUMS right for each; the DLL
# and PDB those of the Windows build the Wine suite tests; BUILD naming the
# commit the DLL's version resource names; every file the readme names
# present; install.html (a page) with its sections and pictures, the window's picture
# as korvane-panel draws it now; and the panel section and the
# virtual-cockpit example rendering as a user pastes them. A checkout with
# uncommitted changes is packaged with --dirty, and the zip must say so.
# The zip is left in WORK_DIR/first for the test user-install.
#   cmake -DSOURCE_DIR=<repository> -DSHIPPED_DIR=<Windows build> -DPANEL=korvane-panel
#         -DPNG_COMPARE=korvane-png-compare -DWORK_DIR=<scratch> -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(STRINGS ${SOURCE_DIR}/VERSION version LIMIT_COUNT 1)
execute_process(COMMAND git status --porcelain WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE changes RESULT_VARIABLE status)
set(dirty "")
set(name Korvane-${version}.zip)
if(NOT status EQUAL 0 OR changes)
  set(dirty --dirty)
  set(name Korvane-${version}-dirty.zip)
endif()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${output}${errors}")
  endif()
endfunction()
run(scripts/package --out ${WORK_DIR}/first ${dirty})
run(${CMAKE_COMMAND} -E env TZ=America/St_Johns LC_ALL=C.UTF-8
    sh -c "umask 002 && exec scripts/package --out \"$0\" $1" ${WORK_DIR}/second/at/another/depth
    "${dirty}")
foreach(file ${name} ${name}.sha256)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/first/${file}
                          ${WORK_DIR}/second/at/another/depth/${file}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "two runs of scripts/package gave different ${file}")
  endif()
endforeach()
file(SHA256 ${WORK_DIR}/first/${name} zip_sum)
file(READ ${WORK_DIR}/first/${name}.sha256 published)
if(NOT published STREQUAL "${zip_sum}  ${name}\n")
  message(FATAL_ERROR "${name}.sha256 says '${published}', the zip's sum is ${zip_sum}")
endif()

set(unpacked ${WORK_DIR}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK_DIR}/first/${name}
  WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${name} does not unpack")
endif()
set(root ${unpacked}/Korvane)
file(GLOB_RECURSE files RELATIVE ${root} LIST_DIRECTORIES false ${unpacked}/*)
list(SORT files)
# The click spots: whatever res/xml/KorvaneControls holds.
file(GLOB_RECURSE controls RELATIVE ${SOURCE_DIR}/res/xml LIST_DIRECTORIES false
     ${SOURCE_DIR}/res/xml/KorvaneControls/*)
list(TRANSFORM controls PREPEND Gauges/)
set(expected BUILD Gauges/Korvane.dll Gauges/Korvane.pdb ${controls}
             LICENSE.txt SHA256SUMS THIRD-PARTY-NOTICES.txt add-on.xml changelog.txt install.html
             korvane-panel.exe panel-snippet.cfg pictures/click-spots.svg pictures/open-window.svg
             pictures/window.png readme.txt vcockpit-example.cfg)
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "${name} holds [${files}], expected [${expected}]")
endif()

file(STRINGS ${root}/SHA256SUMS sums)
set(summed "")
foreach(line IN LISTS sums)
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    message(FATAL_ERROR "SHA256SUMS: '${line}' is not 'SUM  FILE'")
  endif()
  set(file ${CMAKE_MATCH_2})
  file(SHA256 ${root}/${file} actual)
  if(NOT actual STREQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "SHA256SUMS gives ${CMAKE_MATCH_1} for ${file}, which has ${actual}")
  endif()
  list(APPEND summed ${file})
endforeach()
list(REMOVE_ITEM expected SHA256SUMS)
if(NOT summed STREQUAL expected)
  message(FATAL_ERROR "SHA256SUMS covers [${summed}], expected every other file [${expected}]")
endif()

foreach(file Korvane.dll Korvane.pdb)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${root}/Gauges/${file}
                          ${SHIPPED_DIR}/${file}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the zip's ${file} is not ${SHIPPED_DIR}/${file}, the one the tests run")
  endif()
endforeach()

# BUILD names the commit, as the DLL's version resource does.
file(STRINGS ${root}/BUILD build)
file(STRINGS ${SHIPPED_DIR}/generated/korvane_commit.h commit REGEX "^#define KORVANE_COMMIT ")
string(REGEX REPLACE "^#define KORVANE_COMMIT \"(.*)\"$" "\\1" commit "${commit}")
if(NOT build MATCHES "^Korvane ${version};commit [0-9a-f]+" OR NOT build MATCHES ";${commit};")
  message(FATAL_ERROR "BUILD says [${build}], expected the version and '${commit}'")
endif()
string(FIND "${commit}" "uncommitted changes" marked)
if(dirty AND marked EQUAL -1 OR NOT dirty AND NOT marked EQUAL -1)
  message(FATAL_ERROR "BUILD says '${commit}' of a tree that git status shows as '${changes}'")
endif()

# install.html: a page, the sections pasted in, every picture it shows in
# the zip, and the window's picture the one korvane-panel draws of the
# section.
file(READ ${root}/install.html guide)
if(NOT guide MATCHES "^<!DOCTYPE html>" OR guide MATCHES "@[A-Z_]+@" OR guide MATCHES "```" OR
   NOT guide MATCHES "\\[Window09\\]" OR NOT guide MATCHES "\\[VCockpit01\\]")
  message(FATAL_ERROR "install.html is no page, lacks a section or keeps a placeholder")
endif()
string(REGEX MATCHALL "<img src=\"pictures/[^\"]+\"" shown "${guide}")
list(LENGTH shown count)
if(count LESS 3)
  message(FATAL_ERROR "install.html shows ${count} pictures: [${shown}]")
endif()
foreach(picture IN LISTS shown)
  string(REGEX REPLACE "^<img src=\"(.*)\"$" "\\1" picture "${picture}")
  if(NOT EXISTS ${root}/${picture})
    message(FATAL_ERROR "install.html shows ${picture}, which the zip does not hold")
  endif()
endforeach()
file(READ ${root}/pictures/click-spots.svg spots)
string(REGEX MATCHALL "<rect " outlined "${spots}")
list(LENGTH outlined count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "pictures/click-spots.svg outlines ${count} click spots, expected six")
endif()

file(READ ${root}/readme.txt readme)
string(HEX "Korvane ${version}" title)
string(LENGTH "${title}0d0a" hex_length)
math(EXPR title_length "${hex_length} / 2")
file(READ ${root}/readme.txt opening LIMIT ${title_length} HEX)
if(NOT opening STREQUAL "${title}0d0a")
  message(FATAL_ERROR "readme.txt does not open with 'Korvane ${version}' and a Windows line end")
endif()
string(REGEX MATCHALL "[A-Za-z0-9_\\\\-]+\\.(txt|md|cfg|xml|dll|pdb|exe)|SHA256SUMS|BUILD" named "${readme}")
foreach(file IN LISTS named)
  string(REPLACE "\\" "/" file "${file}")
  string(REGEX REPLACE "^/" "" file "${file}") # of a "...\\" placeholder
  if(NOT EXISTS ${root}/${file} AND NOT EXISTS ${root}/Gauges/${file} AND NOT file STREQUAL "panel.cfg")
    message(FATAL_ERROR "readme.txt names ${file}, which the zip does not hold")
  endif()
endforeach()

# The sections render as pasted: alone, and at the end of a real panel.cfg,
# the click spots taken from the zip's own KorvaneControls (a line it cannot
# find is a warning, which fails).
function(render label panel)
  set(out ${WORK_DIR}/render/${label})
  execute_process(COMMAND ${PANEL} render --panel ${panel} --out ${out} --gauges ${root}/Gauges
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR errors)
    message(FATAL_ERROR "${label} does not render cleanly (exit ${status}):\n${output}${errors}")
  endif()
  foreach(picture IN LISTS ARGN)
    if(NOT EXISTS ${out}/${picture})
      message(FATAL_ERROR "${label} drew no ${picture}:\n${output}")
    endif()
  endforeach()
endfunction()
# With the menu line readme.txt has the user add under [Window Titles].
file(READ ${root}/panel-snippet.cfg snippet)
file(WRITE ${WORK_DIR}/titled/panel-snippet.cfg
     "[Window Titles]\nWindow09=Korvane Avionics\n\n${snippet}")
render(panel-snippet ${WORK_DIR}/titled/panel-snippet.cfg Window09.png)
execute_process(COMMAND ${PNG_COMPARE} ${WORK_DIR}/render/panel-snippet/Window09.png
                        ${root}/pictures/window.png
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pictures/window.png is not the window korvane-panel draws now (run "
                      "scripts/release-pictures):\n${output}${errors}")
endif()
render(vcockpit-example ${root}/vcockpit-example.cfg VCockpit01-KorvaneStack.png)
file(READ ${SOURCE_DIR}/examples/panel.cfg aircraft)
file(READ ${root}/vcockpit-example.cfg vcockpit)
string(REPLACE "[Window Titles]\n" "[Window Titles]\nWindow09=Korvane Avionics\n" aircraft "${aircraft}")
file(WRITE ${WORK_DIR}/pasted/panel.cfg "${aircraft}\n${snippet}\n${vcockpit}")
render(pasted ${WORK_DIR}/pasted/panel.cfg Window00.png Window01.png Window09.png
       VCockpit01-KorvaneStack.png)
message(STATUS "${name} ${zip_sum}: ${files}")
