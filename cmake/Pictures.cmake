# Pictures drawn from vector sources by the build: each layer <name>.svg of a folder is rendered
# with rsvg-convert, and the layers are packed in order (the first at the bottom) into one layered
# PSD file, the form skins draw from.
#   zb_render_layers(OUTPUT <psd> SOURCES <folder> LAYERS <name>... COMMENT <text>)
find_program(ZB_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZB_PNGTOPAM pngtopam REQUIRED)
set(ZB_RENDER_LAYERS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/RenderLayers.cmake)

function(zb_render_layers)
  cmake_parse_arguments(ARG "" "OUTPUT;SOURCES;COMMENT" "LAYERS" ${ARGN})
  set(sources)
  foreach(layer IN LISTS ARG_LAYERS)
    list(APPEND sources ${ARG_SOURCES}/${layer}.svg)
  endforeach()
  get_filename_component(name ${ARG_OUTPUT} NAME_WE)
  string(REPLACE ";" "\\;" layer_list "${ARG_LAYERS}")
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DRSVG=${ZB_RSVG_CONVERT} -DPNGTOPAM=${ZB_PNGTOPAM} -DPSDPACK=$<TARGET_FILE:zb2_psdpack>
            -DSOURCES=${ARG_SOURCES} "-DLAYERS=${layer_list}"
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}_layers -DOUTPUT=${ARG_OUTPUT}
            -P ${ZB_RENDER_LAYERS_SCRIPT}
    DEPENDS ${sources} zb2_psdpack ${ZB_RENDER_LAYERS_SCRIPT}
    COMMENT "${ARG_COMMENT}")
endfunction()
