# Cross build for armv7l with Debian's arm-linux-gnueabihf toolchain; tests run under qemu-arm.
set(VELMORA_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VELMORA_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
