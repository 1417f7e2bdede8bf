# VELMORA_TESTS, VELMORA_BENCH and VELMORA_TOOLS are each ON, OFF or AUTO. AUTO
# builds the part when its packages are installed and otherwise leaves it out,
# saying so in one line; ON fails at configure, naming what is missing.
# debian/control names the Debian packages for each; `./tools/deps.sh check`
# installs them. Sets VELMORA_BUILD_TESTS, VELMORA_BUILD_BENCH and VELMORA_BUILD_TOOLS.

set(VELMORA_TESTS AUTO CACHE STRING "Build the tests: ON, OFF or AUTO (if their packages are installed)")
set(VELMORA_BENCH AUTO CACHE STRING "Build the benchmarks: ON, OFF or AUTO")
set(VELMORA_TOOLS AUTO CACHE STRING "Build the helper tools: ON, OFF or AUTO")
foreach(_option VELMORA_TESTS VELMORA_BENCH VELMORA_TOOLS)
  set_property(CACHE ${_option} PROPERTY STRINGS ON OFF AUTO)
endforeach()

# velmora_decide_part(PART OPTION WHAT MISSING BLOCKER): MISSING lists the
# packages that find_package did not find for the part; BLOCKER, if not
# empty, is another reason it cannot be built.
macro(velmora_decide_part part option what missing blocker)
  set(VELMORA_BUILD_${part} OFF)
  if(NOT ${option} MATCHES "^(ON|OFF|AUTO)$")
    message(FATAL_ERROR "${option} is ${${option}}; it must be ON, OFF or AUTO.")
  endif()
  if(NOT ${option} STREQUAL OFF)
    if("${missing}" STREQUAL "" AND "${blocker}" STREQUAL "")
      set(VELMORA_BUILD_${part} ON)
    else()
      if(NOT "${missing}" STREQUAL "")
        string(REPLACE ";" " " _packages "${missing}")
        set(_why "needs ${_packages}: ./tools/deps.sh check installs them")
      else()
        set(_why "${blocker}")
      endif()
      if(${option} STREQUAL ON)
        message(FATAL_ERROR "${option}=ON, but building the ${what} ${_why}")
      endif()
      list(APPEND _velmora_left_out "${what} (${_why})")
    endif()
  endif()
endmacro()

# velmora_look_for(FOUND find_package arguments...): adds the package's name
# to _missing when find_package leaves FOUND false.
macro(velmora_look_for found name)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${found})
    list(APPEND _missing ${name})
  endif()
endmacro()

macro(velmora_optional_parts)
  set(_velmora_left_out "")

  set(_missing "")
  if(NOT VELMORA_TOOLS STREQUAL OFF)
    velmora_look_for(PNG_FOUND PNG)
  endif()
  velmora_decide_part(TOOLS VELMORA_TOOLS tools "${_missing}" "")

  set(_missing "")
  set(_blocker "")
  if(NOT PROJECT_IS_TOP_LEVEL)
    set(_blocker "needs Velmora to be the top-level project")
  elseif(NOT VELMORA_TESTS STREQUAL OFF)
    velmora_look_for(GTest_FOUND GTest CONFIG)
    if(VELMORA_TESTS_NEED_X11)
      velmora_look_for(X11_FOUND X11)
    endif()
  endif()
  velmora_decide_part(TESTS VELMORA_TESTS tests "${_missing}" "${_blocker}")

  set(_missing "")
  set(_blocker "")
  if(NOT VELMORA_BENCH STREQUAL OFF)
    velmora_look_for(benchmark_FOUND benchmark CONFIG)
    if(NOT VELMORA_BUILD_TESTS)
      # Their baseline is the tests' plain model.
      set(_blocker "needs the tests too")
    endif()
  endif()
  velmora_decide_part(BENCH VELMORA_BENCH benchmarks "${_missing}" "${_blocker}")

  if(_velmora_left_out)
    list(JOIN _velmora_left_out "; " _text)
    message(STATUS "Velmora: left out ${_text}")
  endif()
endmacro()
