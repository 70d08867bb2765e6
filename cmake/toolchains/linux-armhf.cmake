# SPDX-License-Identifier: MIT
# 32-bit ARM Linux with hardware floating point (Debian's armhf: ARMv7, as
# on a Raspberry Pi 2 or later running a 32-bit system): 32-bit pointers,
# size_t and long.
set(sonoarch armv7l)
set(sonotriple arm-linux-gnueabihf)
set(sonoqemu arm)
set(sonotarget linux-armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
