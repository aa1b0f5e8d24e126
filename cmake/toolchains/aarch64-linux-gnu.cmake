# Cross build for AArch64 Linux with Debian's cross g++ and arm64 multiarch packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 -dev packages live in the host's multiarch folders, so the root is /;
# headers and libraries must never come from the host's own architecture.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
    "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig:/usr/share/pkgconfig")

# Test executables, and the programs the end-to-end tests start, run under
# qemu-user; the guest loader and libraries come from libc6:arm64 and friends,
# so no -L prefix (which would also reroute the programs' own absolute paths).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(SUITE_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
  if(SUITE_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SUITE_QEMU_AARCH64})
  endif()
endif()
