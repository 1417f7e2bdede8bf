# Cross build for aarch64 with Debian's aarch64-linux-gnu toolchain; tests run under qemu-aarch64.
set(VELMORA_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VELMORA_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
