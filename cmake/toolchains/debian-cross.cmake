# Debian's cross compiler for the GNU triplet VELMORA_TRIPLET (the presets give it), with the
# target's libraries from Debian's multiarch packages (dpkg --add-architecture).
set(CMAKE_SYSTEM_NAME Linux)
if(NOT VELMORA_TRIPLET MATCHES "^([^-]+)-linux-gnu")
  message(FATAL_ERROR "debian-cross.cmake needs -DVELMORA_TRIPLET=CPU-linux-gnu..., "
    "such as aarch64-linux-gnu: a configure preset of CMakePresets.json gives it.")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CMAKE_MATCH_1})
# CMake's compiler checks read this file again, in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_TRIPLET)

find_program(VELMORA_CROSS_CXX ${VELMORA_TRIPLET}-g++)
find_program(VELMORA_CROSS_CC ${VELMORA_TRIPLET}-gcc)
if(NOT VELMORA_CROSS_CXX OR NOT VELMORA_CROSS_CC)
  message(FATAL_ERROR "No cross compiler ${VELMORA_TRIPLET}-g++ on this machine: "
    "./tools/deps.sh cross installs it.")
endif()
set(CMAKE_C_COMPILER ${VELMORA_CROSS_CC})
set(CMAKE_CXX_COMPILER ${VELMORA_CROSS_CXX})
