# VELMORA_TESTS, VELMORA_BENCH and VELMORA_TOOLS are each ON, OFF or AUTO. AUTO
# builds the part when what it needs is installed and otherwise leaves it out,
# saying so in one line; ON fails at configure, naming what is missing.
# debian/control names the Debian packages for each; tools/deps.sh installs them.
# Sets VELMORA_BUILD_TESTS, VELMORA_BUILD_BENCH and VELMORA_BUILD_TOOLS.

set(VELMORA_TESTS AUTO CACHE STRING "Build the tests: ON, OFF or AUTO (if their packages are installed)")
set(VELMORA_BENCH AUTO CACHE STRING "Build the benchmarks: ON, OFF or AUTO")
set(VELMORA_TOOLS AUTO CACHE STRING "Build the helper tools: ON, OFF or AUTO")
set_property(CACHE VELMORA_TESTS VELMORA_BENCH VELMORA_TOOLS PROPERTY STRINGS ON OFF AUTO)
# The purpose of tools/deps.sh that installs what this target's parts need.
set(VELMORA_DEPS_PURPOSE check)
if(WIN32)
  set(VELMORA_DEPS_PURPOSE windows)
elseif(EMSCRIPTEN)
  set(VELMORA_DEPS_PURPOSE web)
elseif(CMAKE_CROSSCOMPILING)
  set(VELMORA_DEPS_PURPOSE cross)
endif()

# velmora_part(OPTION RESULT WHAT BLOCKER NEED...): RESULT is ON unless OPTION is
# OFF, BLOCKER names another reason WHAT cannot be built, or a NEED is missing: a
# find_program call when it starts with a VELMORA_ variable ("VELMORA_SWAY sway"),
# else a find_package call ("GTest CONFIG"). Also for a group of tests within
# the tests, with VELMORA_TESTS as OPTION.
macro(velmora_part option result what blocker)
  set(${result} OFF)
  set(_why "${blocker}")
  if(NOT ${option} MATCHES "^(ON|OFF|AUTO)$")
    message(FATAL_ERROR "${option} is ${${option}}; it must be ON, OFF or AUTO.")
  elseif(NOT ${option} STREQUAL OFF)
    # Missing packages first: the blocker may go once they are installed.
    set(_missing "")
    foreach(_need IN ITEMS ${ARGN})
      separate_arguments(_arguments UNIX_COMMAND "${_need}")
      list(GET _arguments 0 _found)
      if(_found MATCHES "^VELMORA_")
        find_program(${_arguments})
        mark_as_advanced(${_found})
        list(GET _arguments 1 _name)
      else()
        find_package(${_arguments} QUIET)
        set(_name ${_found})
        set(_found ${_found}_FOUND)
      endif()
      if(NOT ${_found})
        list(APPEND _missing ${_name})
      endif()
    endforeach()
    if(_missing)
      list(JOIN _missing " " _why)
      set(_why "needs ${_why}: ./tools/deps.sh ${VELMORA_DEPS_PURPOSE} installs them")
    endif()
    if("${_why}" STREQUAL "")
      set(${result} ON)
    elseif(${option} STREQUAL ON)
      message(FATAL_ERROR "${option}=ON, but building the ${what} ${_why}")
    else()
      message(STATUS "Velmora: left out the ${what} (${_why})")
    endif()
  endif()
endmacro()

velmora_part(VELMORA_TOOLS VELMORA_BUILD_TOOLS tools "" PNG)
set(_blocker "")
if(NOT PROJECT_IS_TOP_LEVEL)
  set(_blocker "needs Velmora to be the top-level project")
endif()
set(_needs "GTest CONFIG")
if(VELMORA_TESTS_NEED_X11)
  list(APPEND _needs X11)
endif()
# A cross build's tests run here under an emulator (tests/CMakeLists.txt sets
# it): qemu-user for another processor's Linux, or Wine's 64-bit loader, which
# Debian 12 keeps off PATH, where /usr/bin/wine may be another architecture's.
if(CMAKE_CROSSCOMPILING AND WIN32)
  list(APPEND _needs "VELMORA_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH"
    "VELMORA_WINESERVER wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH")
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL Linux)
  string(REGEX REPLACE "^i[3-6]86$" i386 _cpu ${CMAKE_SYSTEM_PROCESSOR})
  list(APPEND _needs "VELMORA_QEMU qemu-${_cpu}")
endif()
velmora_part(VELMORA_TESTS VELMORA_BUILD_TESTS tests "${_blocker}" ${_needs})
set(_blocker "")
if(NOT VELMORA_BUILD_TESTS)
  # Their baseline is the tests' plain model.
  set(_blocker "needs the tests too")
endif()
velmora_part(VELMORA_BENCH VELMORA_BUILD_BENCH benchmarks "${_blocker}" "benchmark CONFIG")
