# Cross build for 32-bit Windows with Debian's mingw-w64 compiler (package
# g++-mingw-w64-i686-posix). The programs and tests are linked statically,
# so each .exe runs alone; tests run under wine (package wine32:i386: wine64
# alone cannot load a 32-bit program's ntdll). Large-address-aware programs
# get 4 GiB of address space on a 64-bit Windows, not 2, as the tables that
# a file may ask for need.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MIPTOOLS_MINGW_PREFIX i686-w64-mingw32)
set(MIPTOOLS_MINGW_LINK_FLAGS -Wl,--large-address-aware)
set(MIPTOOLS_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
