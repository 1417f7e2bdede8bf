# Run as a script (cmake -P): copies the page's script FROM to TO without its
# comment lines and indentation. They are for its source, not for every visitor
# to download: the comments are a third of its weight with gzip, which the
# page counts.
cmake_minimum_required(VERSION 3.13)
foreach(_name FROM TO)
  if(NOT DEFINED ${_name})
    message(FATAL_ERROR "Emscripten-strip.cmake: ${_name} not given")
  endif()
endforeach()
file(READ "${FROM}" _source)
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" _script "\n${_source}")
string(REGEX REPLACE "\n[ ]+" "\n" _script "${_script}")
string(REGEX REPLACE "^\n+" "" _script "${_script}")
get_filename_component(_name "${FROM}" NAME)
file(WRITE "${TO}" "// Written by the build from web/${_name}, which says how it works.\n${_script}")
