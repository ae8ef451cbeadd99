# Prints what cmake/project_info.cmake sets, on one line of standard output:
#   cmake -P cmake/print_project.cmake version     the version, as 1.2.0
#   cmake -P cmake/print_project.cmake programs    the programs' names, blank-separated
# The Makefile and .ci/lib.sh call it, so that they read the version and the
# program list as CMake does, not out of CMakeLists.txt's text.
cmake_minimum_required(VERSION 3.16)
include("${CMAKE_CURRENT_LIST_DIR}/project_info.cmake")

# The word after the script's name: cmake -P FILE WORD.
set(what "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(CMAKE_ARGV${i} STREQUAL "-P")
    math(EXPR at "${i} + 2")
    if(at LESS CMAKE_ARGC)
      set(what "${CMAKE_ARGV${at}}")
    endif()
    break()
  endif()
endforeach()

if(what STREQUAL "version")
  set(text "${MIPTOOLS_VERSION}")
elseif(what STREQUAL "programs")
  list(JOIN MIPTOOLS_PROGRAMS " " text)
else()
  message(FATAL_ERROR "usage: cmake -P print_project.cmake version|programs")
endif()
# message() would write to standard error.
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
