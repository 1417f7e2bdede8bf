# Run as a script (cmake -P) once the page's files are in place: writes the service worker,
# OUTPUT, as the list of the build's files followed by web/sw.js (TEMPLATE) without comments.
#   FOLDER    the page's folder
#   REQUIRED  the files the page cannot run without, comma-separated
#   OPTIONAL  the files it runs without (manifest, icons), comma-separated
# Each file's revision is the SHA-256 of its bytes and the build's name a hash of the whole
# worker: the same files give the same bytes, and any change to a file makes another build.
cmake_minimum_required(VERSION 3.13)
foreach(_name FOLDER REQUIRED OPTIONAL TEMPLATE OUTPUT)
  if(NOT DEFINED ${_name})
    message(FATAL_ERROR "Emscripten-sw.cmake: ${_name} not given")
  endif()
endforeach()

set(_list "")
foreach(_kind REQUIRED OPTIONAL)
  string(REPLACE "," ";" _files "${${_kind}}")
  foreach(_file IN LISTS _files)
    if(NOT EXISTS "${FOLDER}/${_file}")
      message(FATAL_ERROR "Emscripten-sw.cmake: no ${_file} in ${FOLDER}")
    endif()
    file(SHA256 "${FOLDER}/${_file}" _hash)
    set(_optional "")
    if(_kind STREQUAL "OPTIONAL")
      set(_optional ", optional: true")
    endif()
    string(APPEND _list "  { url: '${_file}', revision: '${_hash}'${_optional} },\n")
  endforeach()
endforeach()

# The list goes where the worker's source marks its place; its comments and indentation are for
# the source, not for every visitor to download.
file(READ "${TEMPLATE}" _source)
set(_marker "// The build puts FILES and BUILD here.\n")
string(FIND "${_source}" "${_marker}" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "Emscripten-sw.cmake: ${TEMPLATE} does not say where the list goes")
endif()
set(_files "const FILES = [\n${_list}];\n")
string(SHA256 _build "${_files}${_source}")
string(SUBSTRING "${_build}" 0 16 _build)
string(REPLACE "${_marker}" "${_files}const BUILD = 'velmora-${_build}';\n" _worker "${_source}")
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" _worker "\n${_worker}")
string(REGEX REPLACE "\n[ ]+" "\n" _worker "${_worker}")
string(REGEX REPLACE "^\n+" "" _worker "${_worker}")
file(WRITE "${OUTPUT}" "// Written by the build from web/sw.js, which says how it works.\n${_worker}")
