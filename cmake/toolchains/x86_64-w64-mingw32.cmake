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

# Debian 12 keeps the 64-bit loader off PATH; with multiarch, /usr/bin/wine may be a foreign one.
find_program(VELMORA_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(VELMORA_WINESERVER wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
# Release builds (no tests) and CMake's compiler checks, which reread this file, never run Wine.
get_property(_velmora_checking GLOBAL PROPERTY IN_TRY_COMPILE)
if((NOT VELMORA_WINE64 OR NOT VELMORA_WINESERVER) AND NOT VELMORA_TESTS STREQUAL "OFF"
    AND NOT _velmora_checking)
  message(FATAL_ERROR "No wine64 to run the tests with: ./tools/deps.sh windows installs it.")
endif()
# The libraries built for Windows, and never the build machine's own.
include(${CMAKE_CURRENT_LIST_DIR}/deps-dir.cmake)
set(CMAKE_FIND_ROOT_PATH ${VELMORA_DEPS_DIR}/${VELMORA_TRIPLET} /usr/${VELMORA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One Wine prefix per build folder, shared by every test, away from ~/.wine; no debug chatter, no
# menu entries or icons in the user's home, no offer to install .NET or a browser engine, and
# SDL2.dll on the DLL path. The loader stays last: tests/windows finds the wineserver beside it.
set(VELMORA_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env WINEPREFIX=${VELMORA_WINEPREFIX} WINEDEBUG=-all
  WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d
  WINEPATH=${VELMORA_DEPS_DIR}/${VELMORA_TRIPLET}/bin ${VELMORA_WINE64})
