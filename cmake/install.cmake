# What `cmake --install` puts in place: the program, its manual page, its
# bash completion and the README; for Windows the program alone, at the top
# of its folder as Windows programs lie (the Windows zip, built by
# cmake/windows-zip from two such trees, adds its own README.txt).
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS ferrix RUNTIME DESTINATION .)
else()
  install(TARGETS ferrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The manual names the version of project(). It is installed compressed as
  # Debian wants it, with no name or time in the gzip header so that two
  # builds give the same bytes.
  configure_file(docs/ferrix.1.in docs/ferrix.1 @ONLY)
  add_custom_command(OUTPUT docs/ferrix.1.gz
    COMMAND gzip -9n -c ferrix.1 >ferrix.1.gz
    DEPENDS ${PROJECT_BINARY_DIR}/docs/ferrix.1
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
  add_custom_target(manual ALL DEPENDS docs/ferrix.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/docs/ferrix.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES completion/ferrix.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME ferrix)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
