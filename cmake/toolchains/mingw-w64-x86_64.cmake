# Cross build for 64-bit Windows with Debian's mingw-w64 compiler (package
# g++-mingw-w64-x86-64-posix). The programs and tests are linked statically,
# so each .exe runs alone; tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIPTOOLS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIPTOOLS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIPTOOLS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MIPTOOLS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MIPTOOLS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(MIPTOOLS_WINE NAMES wine wine64)
if(MIPTOOLS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIPTOOLS_WINE})
endif()
