# Sets VELMORA_DEPS_DIR: where tools/deps.sh builds the libraries of the
# targets Debian has no binary packages for (tools/target-libs.sh, cmake/deps).
if(DEFINED ENV{VELMORA_DEPS_DIR})
  set(VELMORA_DEPS_DIR $ENV{VELMORA_DEPS_DIR})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(VELMORA_DEPS_DIR $ENV{XDG_CACHE_HOME}/velmora)
elseif(DEFINED ENV{HOME})
  set(VELMORA_DEPS_DIR $ENV{HOME}/.cache/velmora)
else()
  # As tools/target-libs.sh does when HOME is unset.
  execute_process(COMMAND sh -c "getent passwd $(id -u) | cut -d: -f6"
    OUTPUT_VARIABLE _home OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(VELMORA_DEPS_DIR ${_home}/.cache/velmora)
endif()
