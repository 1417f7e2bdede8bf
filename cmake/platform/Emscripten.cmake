# The browser: the program is a page, build/web/site/ (index.html naming its files by their
# content), that any static host can serve. Tests run under Node, the page's own in headless Chromium.

# Node runs no child processes: tests/support/process_none.cpp.
set(VELMORA_PROCESS_PLATFORM none)
set(VELMORA_CHILD_EMULATOR "")
set(VELMORA_SDL_MAIN "")
set(VELMORA_TESTS_NEED_X11 OFF)
# WebAssembly's 128-bit SIMD keeps the model's bits (it has no fused multiply-add) and every
# current browser runs it; with nontrapping-fptoint a double-to-int conversion is one saturating
# instruction, not a range check around a trapping one. A target with VELMORA_SCALAR set gets
# neither: tests/web checks a scalar build of the step too.
target_compile_options(velmora_options INTERFACE
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:VELMORA_SCALAR>>>:-msimd128 -mnontrapping-fptoint>)
# The step over the model's arrays at their link-time addresses (src/sim/kernel_wasm.cpp), two
# vectors of cells per turn: Clang's cost model declines to interleave the loop and the pragma's
# interleave_count does not reach it, so the option does it for this file.
set(VELMORA_KERNEL_SOURCE kernel_wasm.cpp)
set(VELMORA_KERNEL_OPTIONS -mllvm -force-vector-interleave=2)
# The display pass in SIMD128 (src/app/display_simd128.cpp), which the compiler does not make of
# display.cpp's plain loop.
set(VELMORA_DISPLAY_SOURCE display_simd128.cpp)
# Exceptions, so an impossible pixel array ends the program as it does elsewhere and the tests can
# see it thrown; memory for the model's 10 MB and the tests' copies of it.
target_compile_options(velmora_options INTERFACE -fexceptions)
target_link_options(velmora_options INTERFACE -fexceptions -sINITIAL_MEMORY=64MB
  -sALLOW_MEMORY_GROWTH=1)

set(VELMORA_SITE ${PROJECT_BINARY_DIR}/site)
# The link's velmora.js is not one of the page's files, which are named by their content
# (Emscripten-page.cmake): what is installed without a component is left out of the page.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

# Asyncify rewrites only the functions that may be on the stack when the frame loop yields: the
# loop, into which the present is inlined. Left alone it would rewrite every function an indirect
# call might reach, about 400 of them, a quarter of the page's weight. tests/web checks this list
# against Asyncify's own advice.
set(VELMORA_ASYNCIFY_ONLY main)

# velmora_web_page(TARGET FOLDER): TARGET as a page in FOLDER, with web/'s files and the icons.
function(velmora_web_page target folder)
  # The one platform difference: the frame loop hands control back to the browser once per frame
  # (browser_present.cpp), for which Asyncify rewrites the program. EXIT_RUNTIME lets a failed SDL
  # call end it as exit(1) does elsewhere. Browsers only, allocating once: no Node support, and
  # the smaller allocator.
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/sdl/browser_present.cpp)
  string(JOIN "," _only ${VELMORA_ASYNCIFY_ONLY})
  # The page's policy allows no code made from strings: DYNAMIC_EXECUTION=0 makes the link fail,
  # not the page, should the runtime want it. Emscripten's wrapper for a Safari bug with a second
  # getContext names WebGLRenderingContext, which WebKit without WebGL lacks, so the page would
  # die on a ReferenceError instead of saying why it cannot draw; SDL asks for one context once,
  # so the bug cannot reach it. The program reads no files and writes only its one line: without
  # Emscripten's file system the runtime is a third lighter.
  target_link_options(${target} PRIVATE -sASYNCIFY -sASYNCIFY_ONLY=[${_only}] -sEXIT_RUNTIME=1
    -sENVIRONMENT=web -sMALLOC=emmalloc -sDYNAMIC_EXECUTION=0 -sFILESYSTEM=0
    -sGL_WORKAROUND_SAFARI_GETCONTEXT_BUG=0 -Wl,--wrap=SDL_RenderPresent)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder}-program
    OUTPUT_NAME velmora)
  # The page is written after every link, and the program is linked again whenever a file of the
  # page changes: whatever builds the program (`--target velmora` too) leaves its whole page.
  set(_script ${PROJECT_SOURCE_DIR}/cmake/platform/Emscripten-page.cmake)
  file(GLOB _web CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.*
    ${PROJECT_SOURCE_DIR}/data/icons/web-*.png)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_web} ${_script})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DWEB=${PROJECT_SOURCE_DIR}/web -DICONS=${PROJECT_SOURCE_DIR}/data/icons
      -DPROGRAM=${folder}-program -DSITE=${folder} -P ${_script}
    VERBATIM)
endfunction()

function(velmora_platform_program target)
  velmora_web_page(${target} ${VELMORA_SITE})
endfunction()

# The page as a site serves it, every file in the top folder: `cpack` in a build folder zips it as
# velmora-VERSION-web.zip.
set(CMAKE_INSTALL_BINDIR .)
macro(velmora_platform_install)
  install(DIRECTORY ${VELMORA_SITE}/ DESTINATION . COMPONENT page)
  set(CPACK_GENERATOR ZIP)
  include(${PROJECT_SOURCE_DIR}/cmake/platform/DebianControl.cmake)
  set(CPACK_COMPONENTS_ALL page)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_ARCHIVE_PAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-web)
  include(CPack)
endmacro()

# The scalar build of the step, and the page in headless Chromium.
set(VELMORA_PLATFORM_TESTS web)
