# Renders the splash's vector source into the binary PPM the launcher reads:
#   cmake -DRSVG=... -DPNGTOPNM=... -DINPUT=<svg> -DPNG=<scratch png> -DOUTPUT=<ppm> -P RenderPicture.cmake
execute_process(COMMAND ${RSVG} "--background-color=#000000" --format=png --output=${PNG} ${INPUT}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rendering ${INPUT} failed")
endif()
execute_process(COMMAND ${PNGTOPNM} ${PNG} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "converting ${PNG} failed")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
