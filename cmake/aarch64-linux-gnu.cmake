# Builds for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu), against the
# arm64 headers and libraries of Debian's multiarch (libsdl2-dev:arm64 and its kin), and runs
# what it built under qemu-user, so that ctest, the discovery of GoogleTest's tests and the
# build's own tools work on this machine:
#   cmake -S . -B build-aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(NUMERANDIA_TARGET_TRIPLE aarch64-linux-gnu)
# Debian's name for the CPU, which the build's package carries.
set(NUMERANDIA_DEBIAN_ARCHITECTURE arm64)
set(CMAKE_C_COMPILER ${NUMERANDIA_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${NUMERANDIA_TARGET_TRIPLE}-g++)

# The target's C and C++ run-time libraries, as the cross packages install them, and the root of
# this machine, whose multiarch folders (/usr/lib/aarch64-linux-gnu) hold the arm64 packages'
# libraries. Libraries and headers come from there only; programs (the build's own tools) from
# this machine.
set(NUMERANDIA_TARGET_ROOT /usr/${NUMERANDIA_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${NUMERANDIA_TARGET_ROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config as Debian sets it up for the target: the arm64 packages' .pc files.
find_program(PKG_CONFIG_EXECUTABLE ${NUMERANDIA_TARGET_TRIPLE}-pkg-config)

# qemu-user runs one program for another CPU; -L is where it finds that program's dynamic loader
# and libraries (what QEMU_LD_PREFIX would say).
find_program(NUMERANDIA_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NUMERANDIA_QEMU} -L ${NUMERANDIA_TARGET_ROOT})
