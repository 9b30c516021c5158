# The WebAssembly build with Debian's emscripten (scripts/build-web). Only
# this file and the EMSCRIPTEN branches of the folders' lists differ from
# the native build.
#
# The core raises its errors as C++ exceptions, which emscripten leaves
# uncaught unless told; its C++20 library lacks a few things, given under
# the standard names by platform/StandardPolyfill.h in front of every unit.
set(MESHFERRY_WASM_EXCEPTIONS -fexceptions CACHE STRING
  "How WebAssembly raises C++ exceptions: -fexceptions (through JavaScript) or -fwasm-exceptions (its own)")
add_compile_options(${MESHFERRY_WASM_EXCEPTIONS} "SHELL:-include ${PROJECT_SOURCE_DIR}/platform/StandardPolyfill.h")
# One thread: WebAssembly threads need a page that is cross-origin isolated,
# which a page opened from disk or a plain static host never is. The memory
# grows up to the 4 GiB that 32-bit addresses reach.
add_link_options(${MESHFERRY_WASM_EXCEPTIONS} -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB)

# A program run by node with the host's files (the command line, the tests):
# node's file system in place of emscripten's own, the exit status kept, and
# the WebAssembly inside the script (node's fetch takes no file paths).
# The host's environment is the program's (cmake/NodeEnvironment.js).
function(meshferry_node_program target)
  target_link_options(${target} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sSINGLE_FILE=1
    "--pre-js=${PROJECT_SOURCE_DIR}/cmake/NodeEnvironment.js")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/NodeEnvironment.js)
endfunction()
