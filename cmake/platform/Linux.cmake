# Linux: SDL supplies no entry point, the desktop tests run under an X server,
# and the program installs as a Debian package with its desktop files.

# Picks tests/support/process_posix.cpp.
set(VELMORA_PROCESS_PLATFORM posix)
# RunChild starts a child test program under VELMORA_CHILD_EMULATOR: a cross
# build's qemu-user, which tests/CMakeLists.txt sets.
# Nothing goes before SDL2 on the program's link line.
set(VELMORA_SDL_MAIN "")
# The real program's tests talk to an X server.
set(VELMORA_TESTS_NEED_X11 ON)

function(velmora_platform_program target)
endfunction()

macro(velmora_platform_install)
  add_subdirectory(data)
  include(${PROJECT_SOURCE_DIR}/cmake/platform/DebianPackage.cmake)
endmacro()

# The real program under Xvfb, and the installed tree and Debian package.
set(VELMORA_PLATFORM_TESTS e2e install)
