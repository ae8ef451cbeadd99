# Cross build for 64-bit big-endian Linux on IBM Z with Debian's cross
# compiler (package g++-s390x-linux-gnu). Linked statically, so qemu-user
# runs the programs and tests without a target system root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(MIPTOOLS_QEMU_S390X qemu-s390x)
if(MIPTOOLS_QEMU_S390X)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIPTOOLS_QEMU_S390X})
endif()
