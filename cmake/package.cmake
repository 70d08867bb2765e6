# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, and the packages CPack makes from it:
# a .deb and a .tar.gz on Linux, a .zip when the build targets Windows. The
# version is the project's (CMakeLists.txt).
include(GNUInstallDirs)

# The README's pages (and its picture) go beside it, in docs/, where its
# links look for them.
file(GLOB docpages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
list(APPEND docpages ${PROJECT_SOURCE_DIR}/docs/example.png)
# The Slurm job array's scripts: submit finds analyse.sh beside itself.
set(slurmscripts ${PROJECT_SOURCE_DIR}/examples/slurm/submit
  ${PROJECT_SOURCE_DIR}/examples/slurm/analyse.sh)

if(WIN32)
  # A flat folder: the program and its documents beside it.
  install(TARGETS sonotrace RUNTIME DESTINATION .)
  install(FILES README.md CHANGELOG.md LICENSE THIRD-PARTY-NOTICES DESTINATION .)
  install(FILES ${docpages} DESTINATION docs)
  # The job-array scripts, for a cluster's Linux nodes; their modes kept.
  install(PROGRAMS ${slurmscripts} DESTINATION examples/slurm)
  set(CPACK_GENERATOR ZIP)
else()
  # The plot script goes beside the program under a name of its own.
  install(TARGETS sonotrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS tools/plot DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME sonotrace-plot)

  # Man pages (with the version put in) and the changelog are installed
  # compressed, as Debian ships them (man reads both); -n keeps the time
  # stamp out, so the bytes depend on the text only.
  foreach(page sonotrace.1 sonotrace-plot.1)
    configure_file(docs/man/${page} man/${page} @ONLY)
    add_custom_command(OUTPUT man/${page}.gz
      COMMAND gzip -9nc man/${page} > man/${page}.gz
      DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
      VERBATIM)
    list(APPEND manpages ${PROJECT_BINARY_DIR}/man/${page}.gz)
  endforeach()
  add_custom_command(OUTPUT changelog.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG.md > changelog.gz
    DEPENDS CHANGELOG.md
    VERBATIM)
  add_custom_target(gzdocs ALL DEPENDS ${manpages} changelog.gz)
  install(FILES ${manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The license and the notices go in as the copyright file, in Debian's
  # format. Each package then adds its own (cmake/cpackgen.cmake): the
  # .tar.gz the two files themselves, the .deb its lintian overrides.
  include(cmake/copyright.cmake)
  install(FILES README.md ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${docpages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
  install(FILES examples/sweep.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # Executable, so that they run where they are installed.
  install(PROGRAMS ${slurmscripts} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/slurm)
  foreach(f LICENSE THIRD-PARTY-NOTICES)
    configure_file(${f} pkgextra/tgz/${CMAKE_INSTALL_DOCDIR}/${f} COPYONLY)
  endforeach()
  configure_file(cmake/sonotrace.lintian-overrides
    pkgextra/deb/usr/share/lintian/overrides/sonotrace COPYONLY)
  set(CPACK_SONOTRACE_EXTRA ${PROJECT_BINARY_DIR}/pkgextra)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpackgen.cmake)
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_PACKAGE_NAME sonotrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Sonotrace developers")
# No real address exists: the .deb's lintian overrides say so.
set(CPACK_PACKAGE_CONTACT "The Sonotrace developers <sonotrace@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "peak frequency over time of a measured time history")
# Lines of at most 80 characters, as a .deb's description wants them.
set(CPACK_PACKAGE_DESCRIPTION
    "Sonotrace reads a time history (time and amplitude pairs at a constant
step), shows its statistics and reports, segment by segment, the frequency
that dominates it, on the console and in three text files for a plotting
program. The plot script sonotrace-plot draws them with gnuplot.")
if(WIN32)
  math(EXPR sonobits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win${sonobits})
else()
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program runs without gnuplot; only the plot script needs it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnuplot-nox)
include(CPack)
