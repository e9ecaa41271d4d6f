# What `cmake --install` puts under the prefix, and the Debian package made of it.
#
#   bin/kardolin, bin/kdtool
#   share/man/man1/kardolin.1.gz, share/man/man1/kdtool.1.gz
#   share/doc/kardolin/README.md, share/doc/kardolin/copyright
#
# The manual pages are compressed with `gzip -9n`, as Debian installs them (the -n keeps the
# name and time out, so that the same page gives the same bytes). `cpack -G DEB` in the build
# folder makes kardolin_<version>_<arch>.deb there, installing to /usr; its dependencies are
# the shared libraries the two programs link, as dpkg-shlibdeps finds them.
include(GNUInstallDirs)

set(kd_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kardolin)

foreach(program kardolin kdtool)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

find_program(KD_GZIP gzip REQUIRED)
set(kd_pages)
foreach(page kardolin.1 kdtool.1)
  set(copy ${PROJECT_BINARY_DIR}/doc/${page})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${page} ${copy}
    COMMAND ${KD_GZIP} -9 -n -f ${copy}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND kd_pages ${copy}.gz)
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${kd_pages})
install(FILES ${kd_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/copyright
        DESTINATION ${kd_doc_dir})

set(KD_DEB_MAINTAINER "Kardolin maintainers <maintainers@kardolin.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kardolin)
set(CPACK_PACKAGE_VENDOR "Kardolin maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen address book for the terminal")
# Lines of the long description as they stand in the package's control file.
set(CPACK_PACKAGE_DESCRIPTION [=[
Kardolin keeps an address book in the current folder: company, names, two
address lines, city, state, postal code, three telephone numbers, a date,
six keywords and three note lines per entry. It works through colour menus
on a 25x80 text screen: look names up by last, first or company name or by
keyword, page through them on a name card, add, edit and delete entries,
and export the book as delimited or fixed-width text. The data are DBF
tables with NTX indexes.

kdtool, the companion command, writes sample books, rebuilds the indexes
of a book, checks its files against each other, brings contacts in from
vCard, CSV, LDIF and abook files, takes the book out in those formats and
JSON, and finds entries by any word.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KD_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
