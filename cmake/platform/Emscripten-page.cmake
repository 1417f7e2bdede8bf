# Run as a script (cmake -P) after the link: writes the page into SITE, afresh, from web/ (WEB),
# the icons (ICONS) and the program's velmora.js and velmora.wasm (PROGRAM). Every file the page
# loads is named by the first 16 hex digits of its SHA-256, and index.html and the manifest name
# them: no cache can hand a page another build's file under a name it asks for. index.html, the
# manifest and sw.js keep their names, and sw.js is the same for every build.
cmake_minimum_required(VERSION 3.21)
foreach(_name WEB ICONS PROGRAM SITE)
  if(NOT DEFINED ${_name})
    message(FATAL_ERROR "Emscripten-page.cmake: ${_name} not given")
  endif()
endforeach()
file(REMOVE_RECURSE "${SITE}")
file(MAKE_DIRECTORY "${SITE}")

# The scripts' comments and indentation are for their source, not for every visitor to download:
# they are a third of page.js's weight with gzip.
function(velmora_strip from to)
  file(READ "${from}" _source)
  string(REGEX REPLACE "\n[ ]*//[^\n]*" "" _script "\n${_source}")
  string(REGEX REPLACE "\n[ ]+" "\n" _script "${_script}")
  string(REGEX REPLACE "^\n+" "" _script "${_script}")
  get_filename_component(_name "${from}" NAME)
  file(WRITE "${to}" "// Written by the build from web/${_name}, which says how it works.\n${_script}")
endfunction()
velmora_strip("${WEB}/sw.js" "${SITE}/sw.js")
velmora_strip("${WEB}/page.js" "${PROGRAM}/page.js")

set(_names "")
foreach(_from "${PROGRAM}/velmora.js" "${PROGRAM}/velmora.wasm" "${PROGRAM}/page.js" "${WEB}/page.css"
    "${ICONS}/web-192x192.png" "${ICONS}/web-512x512.png")
  if(NOT EXISTS "${_from}")
    message(FATAL_ERROR "Emscripten-page.cmake: no ${_from}")
  endif()
  get_filename_component(_name "${_from}" NAME)
  string(REGEX REPLACE "^web-([0-9]+)x[0-9]+" "icon-\\1" _name "${_name}")
  file(SHA256 "${_from}" _hash)
  string(SUBSTRING "${_hash}" 0 16 _hash)
  string(REGEX REPLACE "^([^.]+)\\." "\\1.${_hash}." _hashed "${_name}")
  file(COPY_FILE "${_from}" "${SITE}/${_hashed}")
  list(APPEND _names "${_name}=${_hashed}")
endforeach()

# The sources name each file as "NAME", in quotes; each such name becomes the file's hashed one.
foreach(_file index.html manifest.webmanifest)
  file(READ "${WEB}/${_file}" _text)
  foreach(_pair IN LISTS _names)
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _name)
    list(GET _pair 1 _hashed)
    string(REPLACE "\"${_name}\"" "\"${_hashed}\"" _text "${_text}")
  endforeach()
  file(WRITE "${SITE}/${_file}" "${_text}")
endforeach()
