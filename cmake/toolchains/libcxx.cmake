# SPDX-License-Identifier: MIT
# The native processor with clang and LLVM's libc++ (the standard library
# of macOS), to prove the code against a second library.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -stdlib=libc++)
set(SONOTRACE_TARGET libcxx CACHE STRING "")
