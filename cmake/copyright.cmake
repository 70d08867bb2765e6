# SPDX-License-Identifier: MIT
# The .deb's copyright file in Debian's machine-readable format, written to
# ${PROJECT_BINARY_DIR}/copyright. Its license texts are taken from LICENSE
# and THIRD-PARTY-NOTICES, so that each text is kept in one place; it names
# what the Linux program holds (THIRD-PARTY-NOTICES says why).

# The text of FILE from the line that starts with FIRST to the end of the
# line that ends with LAST, as continuation lines: a blank in front of each,
# "." for an empty one.
function(sonolicense var file first last)
  file(READ ${file} s)
  string(FIND "${s}" "${first}" a)
  if(a EQUAL -1)
    message(FATAL_ERROR "${file} has no '${first}'")
  endif()
  string(SUBSTRING "${s}" ${a} -1 s)
  string(FIND "${s}" "${last}\n" b)
  if(b EQUAL -1)
    message(FATAL_ERROR "${file} has no '${last}' after '${first}'")
  endif()
  string(LENGTH "${last}" n)
  math(EXPR b "${b} + ${n}")
  string(SUBSTRING "${s}" 0 ${b} s)
  string(REPLACE "\n\n" "\n.\n" s "${s}")
  string(REPLACE "\n" "\n " s "${s}")
  set(${var} " ${s}" PARENT_SCOPE)
endfunction()

set(notices ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES)
sonolicense(expat ${PROJECT_SOURCE_DIR}/LICENSE "Permission is hereby granted" "SOFTWARE.")
sonolicense(rle ${notices} "GCC RUNTIME LIBRARY EXCEPTION" "requirements of the license of GCC.")
sonolicense(bsl ${notices} "Boost Software License - Version 1.0" "OTHER DEALINGS IN THE SOFTWARE.")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${notices})

file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: sonotrace
Comment: Besides Sonotrace's own code, usr/bin/sonotrace holds fast_float,
 compiled in from its headers, and the GCC runtime libraries libstdc++ and
 libgcc, linked statically, with Ryu inside libstdc++. The system's C library,
 zlib and libFLAC are linked dynamically.

Files: *
Copyright: 2026 the Sonotrace developers
License: Expat

Files: fast_float/*
Copyright: 2021 The fast_float authors
License: Expat
Comment: fast_float's headers (Debian's libfast-float-dev), offered under
 Expat or Apache-2.0, taken under Expat.

Files: libstdc++-v3/* libgcc/*
Copyright: Free Software Foundation, Inc.
License: GPL-3+ with GCC-runtime-library exception

Files: libstdc++-v3/src/c++17/ryu/*
Copyright: 2018 Ulf Adams
License: BSL-1.0
Comment: Ryu, in libstdc++'s floating-point std::to_chars, offered under
 Apache-2.0 or BSL-1.0, taken under BSL-1.0.

License: Expat
${expat}

License: GPL-3+ with GCC-runtime-library exception
 These libraries are free software; you can redistribute them and/or modify
 them under the terms of the GNU General Public License as published by the
 Free Software Foundation; either version 3, or (at your option) any later
 version, with the GCC Runtime Library Exception below.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in `/usr/share/common-licenses/GPL-3'.
 .
${rle}

License: BSL-1.0
${bsl}
")
