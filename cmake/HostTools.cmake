# velmora_host_tools(TARGET...): build-machine programs that check a Windows or browser build from
# outside (the end-to-end test driving velmora.exe, the snapshot tool saying which model state a
# page shows), as targets of the native preset "gcc" in its folder VELMORA_HOST_BUILD, which the
# gcc pass builds anyway. Configured again on each build, so a folder cleared since is made again.
# Without VELMORA_HOST_BUILD there is no velmora_host, and the callers' tests are left out.
include(ExternalProject)
set(VELMORA_HOST_BUILD "" CACHE PATH "The native build of the preset gcc")
function(velmora_host_tools)
  if(NOT VELMORA_HOST_BUILD)
    message(STATUS "Velmora: left out the tests that check this build with native programs "
      "(VELMORA_HOST_BUILD names no native build: the presets windows and web set it)")
    return()
  endif()
  ExternalProject_Add(velmora_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${VELMORA_HOST_BUILD}
    CONFIGURE_COMMAND ""
    BUILD_COMMAND ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> --preset gcc
    COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${ARGN}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()
