# Build for 32-bit x86 Linux (i386) with Debian's cross compiler (package
# g++-i686-linux-gnu; g++-multilib would do as well, but it conflicts with
# the s390x cross compiler). An x86-64 host with the i386 architecture added
# runs the programs and tests as they are, with its own i386 libraries
# (libstdc++6:i386, and libgtest-dev:i386 for the tests): for CMake this is
# no cross build, and the tests need no emulator.
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
