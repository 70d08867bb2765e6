# SPDX-License-Identifier: MIT
# Read by cpack once per package kind, to add the files of that kind alone
# (staged under CPACK_SONOTRACE_EXTRA by cmake/package.cmake). The .tar.gz
# has no package manager's copyright file to show, so it carries LICENSE and
# THIRD-PARTY-NOTICES themselves; the .deb carries lintian's overrides.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_INSTALLED_DIRECTORIES "${CPACK_SONOTRACE_EXTRA}/tgz;.")
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALLED_DIRECTORIES "${CPACK_SONOTRACE_EXTRA}/deb;.")
endif()
