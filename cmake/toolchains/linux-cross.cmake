# Linux on another processor (sonoarch: aarch64, s390x) with Debian's cross
# GCC, its programs run under QEMU's user mode; there is no binfmt_misc
# here, so the emulator is named.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${sonoarch})
set(CMAKE_C_COMPILER ${sonoarch}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${sonoarch}-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${sonoarch}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${sonoarch}-static -L /usr/${sonoarch}-linux-gnu)
set(SONOTRACE_TARGET linux-${sonoarch} CACHE STRING "")
