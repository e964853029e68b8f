# Renders each layer's vector source and packs the pictures into one layered PSD (run by the build):
#   cmake -DRSVG=... -DPNGTOPAM=... -DPSDPACK=... -DSOURCES=<folder of <layer>.svg> -DLAYERS=<a;b;...>
#         -DWORK=<scratch folder> -DOUTPUT=<psd> -P cmake/RenderLayers.cmake
file(MAKE_DIRECTORY ${WORK})
set(arguments)
foreach(layer IN LISTS LAYERS)
  execute_process(COMMAND ${RSVG} --format=png --output=${WORK}/${layer}.png ${SOURCES}/${layer}.svg
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "rendering ${layer}.svg failed")
  endif()
  execute_process(COMMAND ${PNGTOPAM} -alphapam ${WORK}/${layer}.png OUTPUT_FILE ${WORK}/${layer}.pam
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "converting ${layer}.png failed")
  endif()
  list(APPEND arguments "${layer}=${WORK}/${layer}.pam")
endforeach()
execute_process(COMMAND ${PSDPACK} ${OUTPUT} ${arguments} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "packing ${OUTPUT} failed")
endif()
