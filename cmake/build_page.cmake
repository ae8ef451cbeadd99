# Builds the page in the web preset's tree, for a release tree's build:
#   cmake -DSOURCE_DIR=DIR -P build_page.cmake
# The tree DIR/build-web is configured by the web preset where it has no
# generated build system yet, then built; a page already up to date is left
# as it is, so the release trees build it once between them.
cmake_minimum_required(VERSION 3.25)

set(tree "${SOURCE_DIR}/build-web")
if(NOT EXISTS "${tree}/Makefile" AND NOT EXISTS "${tree}/build.ninja")
  execute_process(COMMAND "${CMAKE_COMMAND}" --preset web WORKING_DIRECTORY "${SOURCE_DIR}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the web preset's tree could not be configured")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${tree}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the page could not be built in ${tree}")
endif()
