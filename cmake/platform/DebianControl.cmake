# The package's name, maintainer, section, priority and description, for every CPack generator,
# are debian/control's, read by a regular expression: Debian's parsers (Dpkg::Control,
# python3-debian) would be one more build dependency of every configure, for five fields.
file(READ ${PROJECT_SOURCE_DIR}/debian/control _control)
foreach(_field Package Maintainer Section Priority Description)
  if(NOT "\n${_control}" MATCHES "\n${_field}: ([^\n]*)\n((( [^\n]*)\n)*)")
    message(FATAL_ERROR "debian/control has no ${_field} field")
  endif()
  # The first line, and the continuation lines (the extended description).
  set(_${_field} "${CMAKE_MATCH_1}")
  set(_${_field}_more "${CMAKE_MATCH_2}")
endforeach()
set(CPACK_PACKAGE_NAME ${_Package})
set(CPACK_PACKAGE_CONTACT ${_Maintainer})
string(REGEX REPLACE " *<.*" "" CPACK_PACKAGE_VENDOR "${_Maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION ${_Section})
set(CPACK_DEBIAN_PACKAGE_PRIORITY ${_Priority})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${_Description}")
# The extended description as plain text: cpack indents its lines again, and writes " ." for
# an empty one.
string(REPLACE "\n .\n" "\n\n" _text "\n${_Description_more}")
string(REPLACE "\n " "\n" _text "${_text}")
string(STRIP "${_text}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
