# SPDX-License-Identifier: MIT
# 64-bit ARM Linux.
set(sonoarch aarch64)
set(sonotriple aarch64-linux-gnu)
set(sonoqemu aarch64)
set(sonotarget linux-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
