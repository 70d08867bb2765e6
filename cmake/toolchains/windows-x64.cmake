# SPDX-License-Identifier: MIT
# 64-bit Windows with MinGW-w64 GCC (POSIX threads), run under Wine. The
# Wine prefix is made once in the build directory (tools/cross does it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all wine)
set(SONOTRACE_TARGET windows-x64 CACHE STRING "")

# fast_float is header-only: the build machine's package serves this target
# too. MinGW GCC does not search /usr/include; it does so here after all its
# own directories, as Debian's cross compilers for Linux do, so that no
# header of the build machine's C library can stand in for MinGW's.
set(FastFloat_DIR /usr/lib/cmake/FastFloat)
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")

# zlib from libz-mingw-w64-dev, its static library (not the import library
# of zlib1.dll), so that the one .exe holds everything.
set(ZLIB_USE_STATIC_LIBS ON)

# libFLAC, which tools/deps cross builds for MinGW from Debian's source
# package of flac (static, without Ogg), found through its pkg-config file.
# Its headers declare the functions as a DLL's unless told it is static.
set(sonoflac /usr/local/lib/sonotrace-cross/x86_64-w64-mingw32)
if(NOT EXISTS ${sonoflac}/lib/libFLAC.a)
  message(FATAL_ERROR "libFLAC for MinGW not found in ${sonoflac}: run tools/deps cross")
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${sonoflac}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(SONOTRACE_FLAC_STATIC ON)
string(APPEND CMAKE_CXX_FLAGS_INIT " -DFLAC__NO_DLL")
