# The package's name, maintainer, section, priority and description, for every CPack generator,
# are debian/control's, read by a regular expression: Debian's parsers (Dpkg::Control,
# python3-debian) would be one more build dependency of every configure, for six fields.
file(READ ${PROJECT_SOURCE_DIR}/debian/control _control)
foreach(_field Package Maintainer Section Priority Description)
  if(NOT "\n${_control}" MATCHES "\n${_field}: ([^\n]*(\n [^\n]*)*)")
    message(FATAL_ERROR "debian/control has no ${_field} field")
  endif()
  set(_${_field} "${CMAKE_MATCH_1}")
endforeach()
set(CPACK_PACKAGE_NAME ${_Package})
set(CPACK_PACKAGE_CONTACT ${_Maintainer})
string(REGEX REPLACE " *<.*" "" CPACK_PACKAGE_VENDOR "${_Maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION ${_Section})
set(CPACK_DEBIAN_PACKAGE_PRIORITY ${_Priority})
# The summary line; cpack puts it above the extended description's, which stay as they are.
string(REGEX REPLACE "\n.*" "" CPACK_PACKAGE_DESCRIPTION_SUMMARY "${_Description}")
string(REGEX REPLACE "^[^\n]*\n" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${_Description}")
