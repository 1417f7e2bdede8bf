# `cpack` in a build folder makes a Debian package of the install, lintian-clean at default level.
set(CPACK_GENERATOR DEB)
include(${PROJECT_SOURCE_DIR}/cmake/platform/DebianControl.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the libraries the program really links, so SDL2 is declared.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian ships binaries without their symbol tables.
set(CPACK_STRIP_FILES ON)
# Control files with the modes Debian expects, whatever the builder's umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  # cpack would name the build machine's architecture, not the target's.
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
include(CPack)
