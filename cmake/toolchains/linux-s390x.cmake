# s390x Linux: a big-endian processor.
set(sonoarch s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
