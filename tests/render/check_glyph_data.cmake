# Rasterises the glyphs again and compares them with the committed
# glyph_data.cpp; skipped (KORVANE-SKIP) when the DSEG fonts are not installed.
#   cmake -DTOOL=korvane-make-glyphs -DCOMMITTED=file -DOUT=file -DSIZES="22;24;49" -P ...
execute_process(COMMAND fc-list "DSEG7 Classic:style=Regular" file OUTPUT_VARIABLE found)
if(NOT found)
  message("KORVANE-SKIP: fonts-dseg is not installed")
  return()
endif()
execute_process(COMMAND ${TOOL} ${OUT} ${SIZES} RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "korvane-make-glyphs failed: ${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${OUT} RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "${COMMITTED} differs from what the fonts give (${OUT}): run scripts/make-glyphs")
endif()
message("glyph data matches the fonts")
