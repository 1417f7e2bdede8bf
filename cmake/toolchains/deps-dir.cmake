# Sets VELMORA_DEPS_DIR, where tools/deps.sh builds libraries for targets without Debian binary
# packages (cmake/deps) and debian-root.sh keeps its roots; `cmake -P deps-dir.cmake` prints it
# for the scripts.
if(NOT "$ENV{VELMORA_DEPS_DIR}" STREQUAL "")
  set(VELMORA_DEPS_DIR $ENV{VELMORA_DEPS_DIR})
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(VELMORA_DEPS_DIR $ENV{XDG_CACHE_HOME}/velmora)
elseif(NOT "$ENV{HOME}" STREQUAL "")
  set(VELMORA_DEPS_DIR $ENV{HOME}/.cache/velmora)
else()
  # HOME may be unset in a service's environment: the account's home stands in.
  execute_process(COMMAND sh -c "getent passwd $(id -u) | cut -d: -f6"
    OUTPUT_VARIABLE _home OUTPUT_STRIP_TRAILING_WHITESPACE)
  # Else the folder would be /.cache/velmora, and the scripts would go on there.
  if(_home STREQUAL "")
    message(FATAL_ERROR "No HOME, and no home folder for this account: set VELMORA_DEPS_DIR")
  endif()
  set(VELMORA_DEPS_DIR ${_home}/.cache/velmora)
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${VELMORA_DEPS_DIR}")
endif()
