# The Debian package: `cmake --build build --target package` (or cpack in the
# build directory) writes ferrix_<version>_<arch>.deb from the install rules.
set(FERRIX_DEB_MAINTAINER "FERRIX developers <ferrix@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

# Debian's own files in /usr/share/doc/ferrix: the licence in the
# machine-readable copyright format, and the changelog, compressed as the
# manual is. The licence text comes from LICENSE, from its first paragraph
# on, as a field continuation: each line indented, an empty one as " .".
file(READ LICENSE ferrix_license)
string(REGEX REPLACE "^.*\n\n(Permission)" "\\1" ferrix_license "${ferrix_license}")
string(REGEX REPLACE "\n$" "" ferrix_license "${ferrix_license}")
string(REGEX REPLACE "\n\n" "\n.\n" ferrix_license "${ferrix_license}")
string(REPLACE "\n" "\n " ferrix_license " ${ferrix_license}")
configure_file(cmake/debian/copyright.in debian/copyright @ONLY)
configure_file(cmake/debian/changelog.in debian/changelog @ONLY)
add_custom_command(OUTPUT debian/changelog.gz
  COMMAND gzip -9n -c changelog >changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
add_custom_target(debian_changelog ALL DEPENDS debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/copyright
  ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrix)
set(CPACK_PACKAGE_VENDOR "the FERRIX developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "copy a run of bytes from one file into another, in place")
# Lines of the extended description in Debian's style: paragraphs apart by
# an empty line (cpack writes " ."), lines that begin with a blank shown as
# they stand.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "ferrix reads a number of bytes from a source file, starting at an offset,"
  "and writes them into a destination file at another offset, in place: the"
  "destination is created when missing and never truncated, and a gap beyond"
  "its end is filled with zero bytes. Offsets and lengths are exact byte"
  "counts, decimal or hexadecimal, with no block-size arithmetic."
  ""
  "It serves to:"
  " * patch bytes into firmware, disk images and other binary files;"
  " * cut a range out of a file, or append one file to another;"
  " * rescue what can still be read from a damaged CD or DVD, a failing hard"
  "   disk or flash medium, or a disk image: the good data is copied first,"
  "   unreadable sectors are skipped, retried and reported, and a map file in"
  "   GNU ddrescue's format lets a later run read only what is missing."
  ""
  "It is a small console program with a fixed, scriptable interface: exact"
  "one-line messages on standard output and the exit codes 0 and 1.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FERRIX_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime libraries, with the versions the binary needs, as
# dpkg-shlibdeps (package dpkg-dev) finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
