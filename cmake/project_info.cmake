# The project's version and its programs, in one place: CMakeLists.txt
# includes this file, and print_project.cmake prints them for the Makefile
# and the CI scripts, which need them before any build tree exists.
#
# Each program NAME of MIPTOOLS_PROGRAMS is NAME/main.cpp over its library
# NAME_core, with the manual page doc/NAME.1; installation, packages, the
# programs target, the link and compile options, the coverage report and
# the CI checks of the packages follow the list.

set(MIPTOOLS_VERSION 1.6.0)
set(MIPTOOLS_PROGRAMS mipwash mipview mipcheck)
