# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads); tests run under Wine.
# tools/deps.sh windows builds SDL2 and GoogleTest from Debian's sources into the folder below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA_TRIPLET x86_64-w64-mingw32)

find_program(VELMORA_CROSS_CXX ${VELMORA_TRIPLET}-g++-posix)
find_program(VELMORA_CROSS_CC ${VELMORA_TRIPLET}-gcc-posix)
find_program(VELMORA_CROSS_RC ${VELMORA_TRIPLET}-windres)
if(NOT VELMORA_CROSS_CXX OR NOT VELMORA_CROSS_CC OR NOT VELMORA_CROSS_RC)
  message(FATAL_ERROR "No cross compiler ${VELMORA_TRIPLET}-g++-posix on this machine: "
    "./tools/deps.sh windows installs it.")
endif()
set(CMAKE_C_COMPILER ${VELMORA_CROSS_CC})
set(CMAKE_CXX_COMPILER ${VELMORA_CROSS_CXX})
set(CMAKE_RC_COMPILER ${VELMORA_CROSS_RC})

# The libraries built for Windows, and never the build machine's own.
include(${CMAKE_CURRENT_LIST_DIR}/deps-dir.cmake)
set(CMAKE_FIND_ROOT_PATH ${VELMORA_DEPS_DIR}/${VELMORA_TRIPLET} /usr/${VELMORA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

