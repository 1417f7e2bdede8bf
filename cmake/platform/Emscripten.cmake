# The browser: the program is a page, build/web/site/ (index.html with the
# program's .js and .wasm), which any static web host can serve. Tests run
# under Node; the page's own tests run in headless Chromium.

# Node runs no child processes: tests/support/process_none.cpp.
set(VELMORA_PROCESS_PLATFORM none)
set(VELMORA_CHILD_EMULATOR "")
set(VELMORA_SDL_MAIN "")
set(VELMORA_TESTS_NEED_X11 OFF)
# The page's build of the step uses WebAssembly's 128-bit SIMD, which keeps
# the bits (no fused multiply-add); tests/web checks a scalar build as well.
set(VELMORA_GENERIC_KERNEL_OPTIONS -msimd128)
# Exceptions, so that an impossible pixel array ends the program the way it
# does elsewhere, and the tests can see it thrown; room for the model's 10 MB
# and the tests' copies of it.
target_compile_options(velmora_options INTERFACE -fexceptions)
target_link_options(velmora_options INTERFACE -fexceptions -sINITIAL_MEMORY=64MB
  -sALLOW_MEMORY_GROWTH=1)

set(VELMORA_SITE ${PROJECT_BINARY_DIR}/site)

function(velmora_platform_program target)
  # The one platform difference: the frame loop hands control back to the
  # browser once per frame (see browser_present.cpp), for which the program
  # is rewritten with Asyncify. EXIT_RUNTIME lets a failed SDL call end the
  # program as exit(1) does elsewhere.
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/sdl/browser_present.cpp)
  target_link_options(${target} PRIVATE -sASYNCIFY -sEXIT_RUNTIME=1
    -Wl,--wrap=SDL_RenderPresent)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMORA_SITE})
  # The page and its script beside the program.
  foreach(_file index.html page.js)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/web/${_file}
        ${VELMORA_SITE}/${_file})
  endforeach()
endfunction()

macro(velmora_platform_install)
endmacro()

# The scalar build of the step, and the page in headless Chromium.
macro(velmora_platform_tests)
  add_subdirectory(web)
endmacro()
