# Cross build for 32-bit Windows with Debian's mingw-w64 compiler (package
# g++-mingw-w64-i686-posix). The programs and tests are linked statically,
# so each .exe runs alone; tests run under wine (package wine32:i386: wine64
# alone cannot load a 32-bit program's ntdll). Large-address-aware programs
# get 4 GiB of address space on a 64-bit Windows, not 2, as the tables that
# a file may ask for need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MIPTOOLS_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MIPTOOLS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIPTOOLS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MIPTOOLS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MIPTOOLS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--large-address-aware")

find_program(MIPTOOLS_WINE NAMES wine)
if(MIPTOOLS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIPTOOLS_WINE})
endif()
