# What `cmake --install` puts in place: the program, its manual page, its
# bash completion and the README.
include(GNUInstallDirs)

install(TARGETS ferrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/ferrix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/ferrix.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME ferrix)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
