# 64-bit ARM Linux.
set(sonoarch aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
