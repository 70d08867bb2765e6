# What `cmake --install` puts where, and the packages CPack makes from it:
# a .deb and a .tar.gz on Linux, a .zip when the build targets Windows.
include(GNUInstallDirs)
set(sonoversion 1.0)

if(WIN32)
  # A flat folder: the program and the README beside it.
  install(TARGETS sonotrace RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
else()
  # The plot script goes beside the program under a name of its own.
  install(TARGETS sonotrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS tools/plot DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME sonotrace-plot)

  # Man pages are installed compressed, as Debian ships them (man reads
  # both); -n keeps the time stamp out, so the bytes depend on the page only.
  foreach(page sonotrace.1 sonotrace-plot.1)
    add_custom_command(OUTPUT man/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory man
      COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/man/${page} > man/${page}.gz
      DEPENDS docs/man/${page}
      VERBATIM)
    list(APPEND manpages ${PROJECT_BINARY_DIR}/man/${page}.gz)
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${manpages})
  install(FILES ${manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES examples/sweep.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_PACKAGE_NAME sonotrace)
set(CPACK_PACKAGE_VERSION ${sonoversion})
set(CPACK_PACKAGE_VENDOR "The Sonotrace developers")
set(CPACK_PACKAGE_CONTACT "The Sonotrace developers <sonotrace@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "peak frequency over time of a measured time history")
set(CPACK_PACKAGE_DESCRIPTION
    "Sonotrace reads a time history (time and amplitude pairs at a constant step), \
shows its statistics and reports, segment by segment, the frequency that dominates \
it, on the console and in three text files for a plotting program. The plot script \
sonotrace-plot draws them with gnuplot.")
if(WIN32)
  math(EXPR sonobits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${sonoversion}-win${sonobits})
else()
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${sonoversion}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program runs without gnuplot; only the plot script needs it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gnuplot-nox)
include(CPack)
