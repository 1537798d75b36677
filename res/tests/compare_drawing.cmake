# Redraws every bitmap and the contact sheet into WORK_DIR and fails unless
# the result is byte for byte the committed files: the committed art must be
# what the drawing tool makes, and the tool must draw the same bytes each run.
#
#   cmake -DDRAW=<korvane-draw> -DCOMMITTED_BITMAPS=<dir> -DCOMMITTED_SHEET=<png>
#         -DWORK_DIR=<scratch dir> -P compare_drawing.cmake

foreach(path IN ITEMS DRAW COMMITTED_BITMAPS COMMITTED_SHEET WORK_DIR)
  get_filename_component(${path} ${${path}} ABSOLUTE)
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/bitmaps)
execute_process(COMMAND ${DRAW} ${WORK_DIR}/bitmaps ${WORK_DIR}/artwork.png
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korvane-draw failed: ${result}")
endif()

file(GLOB drawn RELATIVE ${WORK_DIR}/bitmaps ${WORK_DIR}/bitmaps/*.bmp)
file(GLOB committed RELATIVE ${COMMITTED_BITMAPS} ${COMMITTED_BITMAPS}/*.bmp)
list(SORT drawn)
list(SORT committed)
set(problems "")
if(NOT drawn STREQUAL committed)
  list(JOIN drawn " " drawn_text)
  list(JOIN committed " " committed_text)
  list(APPEND problems
       "the bitmap files differ:\n  drawn: ${drawn_text}\n  committed: ${committed_text}")
endif()

foreach(name IN LISTS drawn)
  if(EXISTS ${COMMITTED_BITMAPS}/${name})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                            ${WORK_DIR}/bitmaps/${name} ${COMMITTED_BITMAPS}/${name}
                    RESULT_VARIABLE differs)
    if(differs)
      list(APPEND problems "${name} differs from the committed file")
    endif()
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                        ${WORK_DIR}/artwork.png ${COMMITTED_SHEET}
                RESULT_VARIABLE differs)
if(differs)
  list(APPEND problems "the contact sheet differs from ${COMMITTED_SHEET}")
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}\nRedraw with the korvane-artwork target, look at the result and "
                      "commit it, or fix the drawing.")
endif()
list(LENGTH drawn count)
message(STATUS "${count} bitmaps and the contact sheet match the committed files")
