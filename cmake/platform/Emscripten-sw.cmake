# Run as a script (cmake -P), after the page's files are in place: writes the
# page's service worker, OUTPUT, as the list of the build's files followed by
# web/sw.js (TEMPLATE), which keeps them.
#   FOLDER    the page's folder
#   REQUIRED  the files the page cannot run without, comma-separated
#   OPTIONAL  the files it runs without (manifest, icons), comma-separated
# Each file's revision is the SHA-256 of its bytes, and the build's name is
# made from the whole worker's text: a build whose files are the same gives
# the same bytes, and any change to a file makes another build.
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
    if(_kind STREQUAL OPTIONAL)
      set(_optional ", optional: true")
    endif()
    string(APPEND _list "  { url: '${_file}', revision: '${_hash}'${_optional} },\n")
  endforeach()
endforeach()

file(READ "${TEMPLATE}" _body)
set(_files "// This build's files, written by the build: see the comment below.\n")
string(APPEND _files "const FILES = [\n${_list}];\n")
string(SHA256 _build "${_files}${_body}")
string(SUBSTRING "${_build}" 0 16 _build)
file(WRITE "${OUTPUT}" "${_files}const BUILD = 'velmora-${_build}';\n\n${_body}")
