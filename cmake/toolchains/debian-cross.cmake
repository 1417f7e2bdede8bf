# Shared by the toolchain files beside it: Debian's cross compiler for
# VELMORA_TRIPLET, with the target's libraries from Debian's multiarch packages
# (dpkg --add-architecture), and its programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)

find_program(VELMORA_CROSS_CXX ${VELMORA_TRIPLET}-g++)
find_program(VELMORA_CROSS_CC ${VELMORA_TRIPLET}-gcc)
if(NOT VELMORA_CROSS_CXX OR NOT VELMORA_CROSS_CC)
  message(FATAL_ERROR "No cross compiler ${VELMORA_TRIPLET}-g++ on this machine: "
    "./tools/deps.sh cross installs it.")
endif()
set(CMAKE_C_COMPILER ${VELMORA_CROSS_CC})
set(CMAKE_CXX_COMPILER ${VELMORA_CROSS_CXX})

# A build without the tests (a release's) runs nothing of the target's; nor
# do CMake's compiler checks, which read this file again.
find_program(VELMORA_QEMU ${VELMORA_QEMU_NAME})
get_property(_velmora_checking GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT VELMORA_QEMU AND NOT VELMORA_TESTS STREQUAL "OFF" AND NOT _velmora_checking)
  message(FATAL_ERROR "No ${VELMORA_QEMU_NAME} to run the tests with: "
    "./tools/deps.sh cross installs it.")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMORA_QEMU})
