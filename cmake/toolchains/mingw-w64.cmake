# What both Windows cross builds share, included by mingw-w64-<cpu>.cmake once
# it has set CMAKE_SYSTEM_PROCESSOR, MIPTOOLS_MINGW_PREFIX (the compilers'
# target triplet), MIPTOOLS_MINGW_LINK_FLAGS (added to the static link) and
# MIPTOOLS_WINE_NAMES (the wine commands to look for, in order).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MIPTOOLS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIPTOOLS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MIPTOOLS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MIPTOOLS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ ${MIPTOOLS_MINGW_LINK_FLAGS}")

find_program(MIPTOOLS_WINE NAMES ${MIPTOOLS_WINE_NAMES})
if(MIPTOOLS_WINE)
  # Through a runner that makes again the runs that wine itself failed.
  get_filename_component(MIPTOOLS_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR /bin/sh ${MIPTOOLS_WINE_RUN} ${MIPTOOLS_WINE})
endif()
