# SPDX-License-Identifier: MIT
# s390x Linux: a big-endian processor.
set(sonoarch s390x)
set(sonotriple s390x-linux-gnu)
set(sonoqemu s390x)
set(sonotarget linux-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
