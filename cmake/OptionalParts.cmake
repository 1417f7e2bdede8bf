# VELMORA_TESTS, VELMORA_BENCH and VELMORA_TOOLS are each ON, OFF or AUTO. AUTO
# builds the part when its packages are installed and otherwise leaves it out,
# saying so in one line; ON fails at configure, naming what is missing.
# debian/control names the Debian packages for each; `./tools/deps.sh check`
# installs them. Sets VELMORA_BUILD_TESTS, VELMORA_BUILD_BENCH and VELMORA_BUILD_TOOLS.

set(VELMORA_TESTS AUTO CACHE STRING "Build the tests: ON, OFF or AUTO (if their packages are installed)")
set(VELMORA_BENCH AUTO CACHE STRING "Build the benchmarks: ON, OFF or AUTO")
set(VELMORA_TOOLS AUTO CACHE STRING "Build the helper tools: ON, OFF or AUTO")

# velmora_part(PART WHAT BLOCKER PACKAGE...): VELMORA_BUILD_PART is ON unless
# VELMORA_PART is OFF, BLOCKER names another reason the part cannot be built,
# or find_package finds no PACKAGE (its arguments, "GTest CONFIG").
macro(velmora_part part what blocker)
  set_property(CACHE VELMORA_${part} PROPERTY STRINGS ON OFF AUTO)
  set(VELMORA_BUILD_${part} OFF)
  set(_why "${blocker}")
  if(NOT VELMORA_${part} MATCHES "^(ON|OFF|AUTO)$")
    message(FATAL_ERROR "VELMORA_${part} is ${VELMORA_${part}}; it must be ON, OFF or AUTO.")
  elseif(NOT VELMORA_${part} STREQUAL OFF)
    # Missing packages first: the blocker may go once they are installed.
    set(_missing "")
    foreach(_package IN ITEMS ${ARGN})
      separate_arguments(_arguments UNIX_COMMAND "${_package}")
      list(GET _arguments 0 _name)
      find_package(${_arguments} QUIET)
      if(NOT ${_name}_FOUND)
        list(APPEND _missing ${_name})
      endif()
    endforeach()
    if(_missing)
      list(JOIN _missing " " _why)
      set(_why "needs ${_why}: ./tools/deps.sh check installs them")
    endif()
    if("${_why}" STREQUAL "")
      set(VELMORA_BUILD_${part} ON)
    elseif(VELMORA_${part} STREQUAL ON)
      message(FATAL_ERROR "VELMORA_${part}=ON, but building the ${what} ${_why}")
    else()
      list(APPEND _velmora_left_out "${what} (${_why})")
    endif()
  endif()
endmacro()

set(_velmora_left_out "")
velmora_part(TOOLS tools "" PNG)
set(_blocker "")
if(NOT PROJECT_IS_TOP_LEVEL)
  set(_blocker "needs Velmora to be the top-level project")
endif()
set(_x11 "")
if(VELMORA_TESTS_NEED_X11)
  set(_x11 X11)
endif()
velmora_part(TESTS tests "${_blocker}" "GTest CONFIG" ${_x11})
set(_blocker "")
if(NOT VELMORA_BUILD_TESTS)
  # Their baseline is the tests' plain model.
  set(_blocker "needs the tests too")
endif()
velmora_part(BENCH benchmarks "${_blocker}" "benchmark CONFIG")
if(_velmora_left_out)
  list(JOIN _velmora_left_out "; " _text)
  message(STATUS "Velmora: left out ${_text}")
endif()
