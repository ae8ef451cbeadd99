# Build for WebAssembly with Debian's emscripten (package emscripten): the
# page's module, web/. Finds the emcc of the PATH and takes the toolchain
# file that its own installation brings, so that the preset names no folder
# of the machine.
find_program(MIPTOOLS_EMCC emcc)
if(NOT MIPTOOLS_EMCC)
  message(FATAL_ERROR "emcc not found on the PATH (Debian package emscripten)")
endif()
# /usr/bin/emcc is a link into the installation; the toolchain file lies
# beside the real emcc.
get_filename_component(emcc_real "${MIPTOOLS_EMCC}" REALPATH)
get_filename_component(emscripten_root "${emcc_real}" DIRECTORY)
set(emscripten_toolchain "${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
if(NOT EXISTS "${emscripten_toolchain}")
  message(FATAL_ERROR "no Emscripten.cmake beside ${emcc_real}")
endif()
include("${emscripten_toolchain}")
