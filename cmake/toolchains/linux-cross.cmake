# SPDX-License-Identifier: MIT
# Linux on another processor with Debian's cross GCC, its programs run under
# QEMU's user mode; there is no binfmt_misc here, so the emulator is named.
# The including file sets sonoarch (CMake's processor name), sonotriple
# (the GNU triple of the compiler and sysroot), sonoqemu (QEMU's name for the
# processor) and sonotarget.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${sonoarch})
set(CMAKE_C_COMPILER ${sonotriple}-gcc)
set(CMAKE_CXX_COMPILER ${sonotriple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${sonotriple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${sonoqemu}-static -L /usr/${sonotriple})
set(SONOTRACE_TARGET ${sonotarget} CACHE STRING "")

# fast_float is header-only: the build machine's package serves every
# target. The compiler finds its headers in /usr/include, which Debian's
# cross compilers search after their own directories.
set(FastFloat_DIR /usr/lib/cmake/FastFloat)

# The target's zlib and libFLAC: Debian's zlib1g-dev, libflac-dev and
# libogg-dev for its architecture, unpacked (not installed) by tools/deps
# cross into this folder, and linked statically, so that QEMU needs nothing
# beyond the cross sysroot. libFLAC is found through its pkg-config file
# there.
set(sonozlib /usr/local/lib/sonotrace-cross/${sonotriple})
foreach(lib libz.a libFLAC.a libogg.a)
  if(NOT EXISTS ${sonozlib}/usr/lib/${sonotriple}/${lib})
    message(FATAL_ERROR "${lib} for ${sonotriple} not found in ${sonozlib}: run tools/deps cross")
  endif()
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} ${sonozlib}/usr/lib/${sonotriple}/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${sonozlib})
set(SONOTRACE_FLAC_STATIC ON)
set(ZLIB_INCLUDE_DIR ${sonozlib}/usr/include)
set(ZLIB_LIBRARY ${sonozlib}/usr/lib/${sonotriple}/libz.a)
