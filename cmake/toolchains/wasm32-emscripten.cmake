# Browser build with Debian's Emscripten: WebAssembly, tests run under Node. SDL2 and GoogleTest
# for the browser come from tools/deps.sh web, built from Debian's sources into the folder below.
set(VELMORA_TRIPLET wasm32-emscripten)

set(_emscripten /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${_emscripten})
  message(FATAL_ERROR "No Emscripten on this machine: ./tools/deps.sh web installs it.")
endif()
# Otherwise Emscripten calls the processor x86, and the build takes the 32-bit x86 options.
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
include(${_emscripten})

# Debian's Node modules (acorn, which emcc uses) are off the default path, and this Emscripten's
# JavaScript needs Node's own fetch turned off. Debian's emscripten depends on nodejs: emcc itself
# runs it, so node is the toolchain's, not only the tests'.
find_program(VELMORA_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env NODE_PATH=/usr/share/nodejs ${VELMORA_NODE}
  --no-experimental-fetch)
# emcc itself runs Node programs that need acorn when it links.
set(CMAKE_C_LINKER_LAUNCHER /usr/bin/env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER /usr/bin/env NODE_PATH=/usr/share/nodejs)

# The libraries built for the browser, not the self-downloading SDL port packaged in the sysroot.
include(${CMAKE_CURRENT_LIST_DIR}/deps-dir.cmake)
list(PREPEND CMAKE_FIND_ROOT_PATH ${VELMORA_DEPS_DIR}/${VELMORA_TRIPLET})
set(SDL2_DIR ${VELMORA_DEPS_DIR}/${VELMORA_TRIPLET}/lib/cmake/SDL2)
set(GTest_DIR ${VELMORA_DEPS_DIR}/${VELMORA_TRIPLET}/lib/cmake/GTest)
