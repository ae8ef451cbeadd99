# Cross build for 64-bit Windows with Debian's mingw-w64 compiler (package
# g++-mingw-w64-x86-64-posix). The programs and tests are linked statically,
# so each .exe runs alone; tests run under wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MIPTOOLS_MINGW_PREFIX x86_64-w64-mingw32)
set(MIPTOOLS_MINGW_LINK_FLAGS "")
set(MIPTOOLS_WINE_NAMES wine wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
