# Cross build for i686 with Debian's i686-linux-gnu toolchain; tests run under qemu-i386.
set(VELMORA_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELMORA_QEMU_NAME qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
