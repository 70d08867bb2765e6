# SPDX-License-Identifier: MIT
# The program's sources for the system and processor being built for, and
# sonolibrary(), which makes a static library of them: the main build, the
# test builds and the fuzz build all take them from here.
set(sonoroot ${CMAKE_CURRENT_LIST_DIR}/..)
set(sonosources
  state/runstate.cpp
  run/driver.cpp
  run/segments.cpp
  run/fresh.cpp
  workers/workers.cpp
  dialogue/dialogue.cpp
  input/records/records.cpp
  input/text/ahead.cpp
  input/text/number.cpp
  input/text/text.cpp
  input/text/words.cpp
  input/text/lines.cpp
  input/source/source.cpp
  input/sound/wave.cpp
  input/sound/frames.cpp
  input/sound/aiff.cpp
  input/sound/flac.cpp
  input/sound/lanes.cpp
  dialogue/progress.cpp
  input/tdms/tdms.cpp
  input/mat/mat.cpp
  input/spill/spill.cpp
  input/stats.cpp
  input/window.cpp
  input/segment.cpp
  spectrum/bitrev.cpp
  spectrum/cossin.cpp
  spectrum/fourier.cpp
  spectrum/peak.cpp
  spectrum/spectrum.cpp
  platform/cpu.cpp
  platform/cgroup.cpp)
if(WIN32)
  list(APPEND sonosources platform/win.cpp)
else()
  list(APPEND sonosources platform/posix.cpp)
endif()
# The AVX2 kernels exist for x86-64 only; elsewhere the scalar forms alone.
set(sonoavx2 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(sonoavx2 ON)
  list(APPEND sonosources spectrum/fourier_avx2.cpp)
else()
  list(APPEND sonosources spectrum/fourier_scalar.cpp)
endif()
list(TRANSFORM sonosources PREPEND ${sonoroot}/src/)

# fast_float (header-only) through the package's own CMake file, which
# Debian's libfast-float-dev, Homebrew, MSYS2 and vcpkg all install; a cross
# toolchain file names the build machine's copy (FastFloat_DIR).
find_package(FastFloat CONFIG)
if(NOT FastFloat_FOUND)
  message(FATAL_ERROR "fast_float not found: run tools/deps (Debian: libfast-float-dev)")
endif()
# 64-bit file offsets and sizes on 32-bit systems: without them a history
# past 2 GiB does not open there. Set for every translation unit, tests
# included, so that none disagrees with another on off_t or struct stat.
if(NOT WIN32)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

# zlib, the reader's gzip decompressor, from Debian's packages: the system's
# natively, libz-mingw-w64-dev's libz.a for Windows (linked into the .exe),
# the target's own in a Linux cross build (its toolchain file names it).
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
# Worker threads (on Windows, MinGW's POSIX threads, linked statically).
find_package(Threads REQUIRED)

# libFLAC, the FLAC decoder, through its pkg-config file. With
# SONOTRACE_FLAC_STATIC its static libraries go in by their paths: natively
# on Linux (Debian's libflac-dev and libogg-dev; the shared ones would map
# some 200 KB of pages of their own into every run, which a run at the
# largest window cannot spare under 8 MB), and for a cross target, whose
# toolchain file points pkg-config at the target's own (for Windows the
# libFLAC tools/deps cross builds without Ogg; for a Linux target Debian's,
# with its libogg). A native Windows build (MSYS2) sets it on the command
# line, for an .exe that needs no DLL; libFLAC's headers then declare no
# DLL's functions. Elsewhere (macOS), the shared library.
if(NOT DEFINED SONOTRACE_FLAC_STATIC AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(SONOTRACE_FLAC_STATIC ON)
endif()
find_package(PkgConfig REQUIRED)
if(NOT TARGET sonoflac)
  add_library(sonoflac INTERFACE)
  if(SONOTRACE_FLAC_STATIC)
    pkg_check_modules(FLAC REQUIRED flac)
    target_include_directories(sonoflac SYSTEM INTERFACE ${FLAC_STATIC_INCLUDE_DIRS})
    target_compile_options(sonoflac INTERFACE ${FLAC_STATIC_CFLAGS_OTHER})
    if(WIN32)
      target_compile_definitions(sonoflac INTERFACE FLAC__NO_DLL)
    endif()
    foreach(lib ${FLAC_STATIC_LIBRARIES})
      set(path ${lib})
      # The C library's own parts stay the system's.
      if(lib MATCHES "^(m|c|dl|rt|pthread)$")
        target_link_libraries(sonoflac INTERFACE ${lib})
        continue()
      endif()
      foreach(dir ${FLAC_STATIC_LIBRARY_DIRS})
        if(EXISTS ${dir}/lib${lib}.a)
          set(path ${dir}/lib${lib}.a)
          break()
        endif()
      endforeach()
      target_link_libraries(sonoflac INTERFACE ${path})
    endforeach()
  else()
    pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
    target_link_libraries(sonoflac INTERFACE PkgConfig::FLAC)
  endif()
endif()

function(sonolibrary name)
  add_library(${name} STATIC ${sonosources})
  target_include_directories(${name} PUBLIC ${sonoroot}/src)
  target_link_libraries(${name} PUBLIC FastFloat::fast_float ZLIB::ZLIB sonoflac Threads::Threads)
  if(sonoavx2)
    target_compile_definitions(${name} PRIVATE SONOTRACE_AVX2)
    if(WIN32)
      # GCC does not align the stack to 32 bytes on 64-bit Windows, so an
      # AVX2 register spilled there must be moved unaligned (GCC bug 54412).
      set_source_files_properties(${sonoroot}/src/spectrum/fourier_avx2.cpp
        ${sonoroot}/src/input/sound/lanes.cpp PROPERTIES COMPILE_OPTIONS -Wa,-muse-unaligned-vector-move)
    endif()
  endif()
endfunction()
