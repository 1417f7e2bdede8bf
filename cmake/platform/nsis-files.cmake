# Run by CPack after staging (CPACK_PRE_BUILD_SCRIPTS): writes the installer's File commands
# (CPACK_VELMORA_NSIS_FILES) and the uninstaller's Delete and RMDir commands
# (CPACK_VELMORA_NSIS_DELETE), one file at a time, sorted by name: NSIS's `File /r` and CPack's
# lists follow the file system's order, which varies by machine, as would the installer's bytes.
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(SORT _files)
# The installer's script has set the output folder to $INSTDIR.
set(_install "")
set(_delete "")
set(_folders "")
set(_folder "")
foreach(_file IN LISTS _files)
  get_filename_component(_dir "${_file}" DIRECTORY)
  string(REPLACE "/" "\\" _windows_file "${_file}")
  if(NOT _dir STREQUAL _folder)
    set(_windows_dir "")
    if(NOT _dir STREQUAL "")
      string(REPLACE "/" "\\" _windows_dir "\\${_dir}")
      list(APPEND _folders "${_windows_dir}")
    endif()
    string(APPEND _install "SetOutPath \"$INSTDIR${_windows_dir}\"\n")
    set(_folder "${_dir}")
  endif()
  string(APPEND _install "File \"${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${_file}\"\n")
  string(APPEND _delete "  Delete \"$INSTDIR\\${_windows_file}\"\n")
endforeach()
# The deepest folder first, as each must be empty when it goes.
list(REMOVE_DUPLICATES _folders)
list(SORT _folders ORDER DESCENDING)
foreach(_windows_dir IN LISTS _folders)
  string(APPEND _delete "  RMDir \"$INSTDIR${_windows_dir}\"\n")
endforeach()
file(WRITE "${CPACK_VELMORA_NSIS_FILES}" "${_install}")
file(WRITE "${CPACK_VELMORA_NSIS_DELETE}" "${_delete}")
