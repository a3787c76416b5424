# The WebAssembly build's libopenmpt: npm's chiptune3 (web/package.json,
# installed by scripts/setup) runs as a wasm module of its own, and
# music/openmpt_bridge.js gives player.cpp the C API on top of it. The C
# declarations come from Debian's libopenmpt-dev; the npm build is newer, and
# its C API is a superset of those.
set(VANTOR_OPENMPT_JS ${CMAKE_SOURCE_DIR}/web/node_modules/chiptune3/libopenmpt.worklet.js
    CACHE FILEPATH "libopenmpt compiled to WebAssembly (npm chiptune3)")
if(NOT EXISTS ${VANTOR_OPENMPT_JS})
  message(FATAL_ERROR "${VANTOR_OPENMPT_JS} is missing: run npm ci in ${CMAKE_SOURCE_DIR}/web")
endif()
find_path(VANTOR_OPENMPT_HEADERS libopenmpt/libopenmpt.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT VANTOR_OPENMPT_HEADERS)
  message(FATAL_ERROR "libopenmpt/libopenmpt.h not found: install libopenmpt-dev")
endif()
# Only libopenmpt's own headers: the host's /usr/include must stay out of the
# cross build.
file(COPY ${VANTOR_OPENMPT_HEADERS}/libopenmpt DESTINATION ${CMAKE_BINARY_DIR}/openmpt-include
     FILES_MATCHING PATTERN "*.h")
add_library(vantor_openmpt INTERFACE)
target_include_directories(vantor_openmpt INTERFACE ${CMAKE_BINARY_DIR}/openmpt-include)
target_link_options(vantor_openmpt INTERFACE
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/music/openmpt_bridge.js")
set_property(TARGET vantor_openmpt APPEND PROPERTY INTERFACE_LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/music/openmpt_bridge.js)

# vantor_node_program(TARGET): a program that node runs with the files of the
# machine (NODERAWFS), its libopenmpt loaded from a copy next to it.
function(vantor_node_program target)
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=134217728 -sTOTAL_STACK=8388608
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/music/openmpt_node.js")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/music/openmpt_node.js)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VANTOR_OPENMPT_JS}
            $<TARGET_FILE_DIR:${target}>/libopenmpt.worklet.js
    VERBATIM)
endfunction()
