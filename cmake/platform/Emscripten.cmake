# The browser: the program is a page, build/web/site/ (index.html, velmora.js, velmora.wasm) that
# any static host can serve. Tests run under Node, the page's own in headless Chromium.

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
# The page's files, which the service worker (sw.js) lists: those it cannot run without, and those
# a host may lack without costing the visitor offline use (the manifest and icons).
set(VELMORA_PAGE_REQUIRED index.html page.css page.js velmora.js velmora.wasm)
set(VELMORA_PAGE_OPTIONAL manifest.webmanifest icon-192.png icon-512.png)

# Asyncify rewrites only the functions that may be on the stack when the frame loop yields: the
# loop, into which the present is inlined. Left alone it would rewrite every function an indirect
# call might reach, about 400 of them, a quarter of the page's weight. tests/web checks this list
# against Asyncify's own advice.
set(VELMORA_ASYNCIFY_ONLY main)

# velmora_page_file(FROM TO): copy FROM to TO when it changes; TO joins _copies, FROM _sources.
macro(velmora_page_file from to)
  add_custom_command(OUTPUT ${to} COMMAND ${CMAKE_COMMAND} -E copy ${from} ${to}
    DEPENDS ${from} VERBATIM)
  list(APPEND _copies ${to})
  list(APPEND _sources ${from})
endmacro()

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
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder}
    OUTPUT_NAME velmora)
  set(_copies "")
  set(_sources "")
  foreach(_file index.html page.css manifest.webmanifest)
    velmora_page_file(${PROJECT_SOURCE_DIR}/web/${_file} ${folder}/${_file})
  endforeach()
  set(_strip ${PROJECT_SOURCE_DIR}/cmake/platform/Emscripten-strip.cmake)
  add_custom_command(OUTPUT ${folder}/page.js
    COMMAND ${CMAKE_COMMAND} -DFROM=${PROJECT_SOURCE_DIR}/web/page.js -DTO=${folder}/page.js
      -P ${_strip}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/page.js ${_strip} VERBATIM)
  list(APPEND _copies ${folder}/page.js)
  list(APPEND _sources ${PROJECT_SOURCE_DIR}/web/page.js ${_strip})
  # The favicon is the 192-pixel icon, which the page has anyway for phones.
  foreach(_size 192 512)
    velmora_page_file(${PROJECT_SOURCE_DIR}/data/icons/web-${_size}x${_size}.png
      ${folder}/icon-${_size}.png)
  endforeach()
  add_custom_target(${target}_files DEPENDS ${_copies})
  add_dependencies(${target} ${target}_files)
  # The service worker lists every file's hash, so it is written after the link, and the program
  # is linked again whenever another file of the page changes: whatever builds the program
  # (`--target velmora` too) then leaves a worker that matches its files.
  string(JOIN "," _required ${VELMORA_PAGE_REQUIRED})
  string(JOIN "," _optional ${VELMORA_PAGE_OPTIONAL})
  set(_worker ${PROJECT_SOURCE_DIR}/web/sw.js)
  set(_script ${PROJECT_SOURCE_DIR}/cmake/platform/Emscripten-sw.cmake)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_sources} ${_worker} ${_script})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${folder}
      -DREQUIRED=${_required} -DOPTIONAL=${_optional}
      -DTEMPLATE=${_worker} -DOUTPUT=${folder}/sw.js -P ${_script}
    VERBATIM)
endfunction()

function(velmora_platform_program target)
  velmora_web_page(${target} ${VELMORA_SITE})
endfunction()

# The page as a site serves it, every file in the top folder: `cpack` in a build folder zips it as
# velmora-VERSION-web.zip. A file the page lacks fails the install.
set(CMAKE_INSTALL_BINDIR .)
macro(velmora_platform_install)
  # The program's velmora.js is installed as every platform's program is.
  set(_files ${VELMORA_PAGE_REQUIRED} ${VELMORA_PAGE_OPTIONAL} sw.js)
  list(REMOVE_ITEM _files velmora.js)
  list(TRANSFORM _files PREPEND ${VELMORA_SITE}/)
  install(FILES ${_files} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME velmora)
  set(CPACK_PACKAGE_FILE_NAME velmora-${PROJECT_VERSION}-web)
  include(CPack)
endmacro()

# The scalar build of the step, and the page in headless Chromium.
set(VELMORA_PLATFORM_TESTS web)
