# What `cmake --install` puts in place: the program, its manual page, its
# bash completion and the README; for Windows the program alone, at the top
# of its folder as Windows programs lie (the Windows zip, built by
# cmake/windows-zip from two such trees, adds its own README.txt).
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS ferrix RUNTIME DESTINATION .)
else()
  install(TARGETS ferrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/ferrix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES completion/ferrix.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME ferrix)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
