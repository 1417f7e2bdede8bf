# Windows: SDL's entry shim calls main, the C++ runtime is linked in, and the program ships as a
# folder with SDL2.dll beside it, zipped and as an NSIS installer. Tests run under Wine.

# The program's icon and version information are a resource script.
enable_language(RC)

# Picks tests/support/process_windows.cpp.
set(VELMORA_PROCESS_PLATFORM windows)
# A test program under Wine starts its child through Wine's own cmd.
set(VELMORA_CHILD_EMULATOR "")
# SDL2main calls main with UTF-8 arguments; it calls into SDL2, so precedes it on the link line.
set(VELMORA_SDL_MAIN SDL2::SDL2main)
# GNU ld orders import tables by the import libraries' paths (its PE linker script sorts them by
# name), so SDL's build folder decided whether SDL2.dll's table came before or after those of
# MinGW's libraries under /usr: a cache under /root or /home gave one program, /var or /work
# another. A path starting "//", the same folder to a POSIX host, sorts first wherever it is.
if(CMAKE_HOST_UNIX)
  get_target_property(_sdl_implib SDL2::SDL2 IMPORTED_IMPLIB_RELEASE)
  if(NOT _sdl_implib MATCHES "^/[^/]")
    message(FATAL_ERROR "SDL2's import library is not at an absolute path: ${_sdl_implib}")
  endif()
  set_target_properties(SDL2::SDL2 PROPERTIES IMPORTED_IMPLIB_RELEASE "/${_sdl_implib}")
endif()
set(VELMORA_TESTS_NEED_X11 OFF)
# The program and the tests need no MinGW runtime DLLs, only SDL2.dll.
target_link_options(velmora_options INTERFACE -static)
# Everything sits in the installation's top folder, beside SDL2.dll.
set(CMAKE_INSTALL_BINDIR .)

# Tests are listed when CTest runs, not at build time, so that the Wine prefix is ready and no two
# Wine processes create it at once.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

function(velmora_platform_program target)
  # A windowed program: no console opens, yet output still reaches a redirected file or pipe.
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  set(VELMORA_ICON ${PROJECT_SOURCE_DIR}/data/icons/org.velmora.velmora.ico)
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/velmora.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/velmora.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/velmora.rc)
  # SDL2.dll beside the program, so that it runs from its build folder.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_RUNTIME_DLLS:${target}>
      $<TARGET_FILE_DIR:${target}>
    COMMAND_EXPAND_LISTS)
endfunction()

macro(velmora_platform_install)
  install(IMPORTED_RUNTIME_ARTIFACTS SDL2::SDL2 DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  configure_file(data/windows/README.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  get_target_property(_sdl_dll SDL2::SDL2 IMPORTED_LOCATION_RELEASE)
  get_filename_component(_sdl_prefix ${_sdl_dll} DIRECTORY)
  install(FILES ${_sdl_prefix}/../share/licenses/SDL2/LICENSE.txt DESTINATION .
    RENAME SDL2-LICENSE.txt)

  # `cpack` in a build folder makes the zip and the installer.
  set(CPACK_GENERATOR ZIP NSIS)
  include(${PROJECT_SOURCE_DIR}/cmake/platform/DebianControl.cmake)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Velmora)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Velmora)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_STRIP_FILES ON)
  # A Start menu entry "Velmora" for velmora.exe, which carries the icon.
  set(CPACK_PACKAGE_EXECUTABLES velmora Velmora)
  # A 64-bit, per-machine installer under the 64-bit Program Files; CPack's default stub is 32-bit
  # and would see the 32-bit registry view. NSIS would store each file's time from the build
  # folder, so one release built twice gave two installers: it stores none, and installed files
  # get the time of their installation.
  set(CPACK_NSIS_DEFINES "Target amd64-unicode\n  SetDateSave off")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_PACKAGE_NAME Velmora)
  set(CPACK_NSIS_DISPLAY_NAME Velmora)
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/data/icons/org.velmora.velmora.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/data/icons/org.velmora.velmora.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME velmora.exe)
  set(CPACK_NSIS_URL_INFO_ABOUT "https://velmora.org")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # The files one by one, in one order on every machine (nsis-files.cmake): the installer includes
  # their list, and a copy of CPack's template the uninstaller's. (CPack writes the value into
  # CPackConfig.cmake unescaped, so the quotes are escaped once more.)
  set(CPACK_VELMORA_NSIS_FILES ${PROJECT_BINARY_DIR}/nsis/files.nsh)
  set(CPACK_VELMORA_NSIS_DELETE ${PROJECT_BINARY_DIR}/nsis/delete.nsh)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/platform/nsis-files.cmake)
  set(CPACK_NSIS_FULL_INSTALL "!include \\\"${CPACK_VELMORA_NSIS_FILES}\\\"")
  file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in _template)
  string(REPLACE "@CPACK_NSIS_DELETE_FILES@" "!include \"${CPACK_VELMORA_NSIS_DELETE}\""
    _template "${_template}")
  string(REPLACE "@CPACK_NSIS_DELETE_DIRECTORIES@" "" _template "${_template}")
  file(WRITE ${PROJECT_BINARY_DIR}/nsis/NSIS.template.in "${_template}")
  set(CPACK_MODULE_PATH ${PROJECT_BINARY_DIR}/nsis)
  include(CPack)
endmacro()

# The real velmora.exe and its installer under Wine.
set(VELMORA_PLATFORM_TESTS windows)
