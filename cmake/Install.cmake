# Installs the two programs, the shipped tables, the manual page and the desktop entry, and
# builds the Debian package disasm-w4_<version>_<arch>.deb (cpack -G DEB, or tools/package.sh).
#
#   bin/w4, bin/disasm-w4
#   share/disasm-w4/        instr.out, tabl_adr.boot, tabl_adr.main, list.sub, support.bas
#   share/man/man1/w4.1
#   share/applications/disasm-w4.desktop
#
# An installed program finds its tables in ../share/disasm-w4 beside its bin folder (see
# src/app/Install.h), so the layout below must keep share beside bin.
include(GNUInstallDirs)

install(TARGETS w4 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(W4_BUILD_UI)
  install(TARGETS disasm-w4 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/data/disasm-w4.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

set(W4_SHIPPED_TABLES
  ${CMAKE_SOURCE_DIR}/data/instr.out
  ${CMAKE_SOURCE_DIR}/data/tabl_adr.boot
  ${CMAKE_SOURCE_DIR}/data/tabl_adr.main
  ${CMAKE_SOURCE_DIR}/data/list.sub)
# The support routines of the BASIC runner, where this tree has them.
if(EXISTS ${CMAKE_SOURCE_DIR}/data/support.bas)
  list(APPEND W4_SHIPPED_TABLES ${CMAKE_SOURCE_DIR}/data/support.bas)
endif()
install(FILES ${W4_SHIPPED_TABLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/disasm-w4)
install(FILES ${CMAKE_SOURCE_DIR}/docs/w4.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME disasm-w4)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Disasm W4 developers <disasm-w4@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns the MIPS32 firmware FW-W4-V1.BIN into BASIC source")
set(CPACK_PACKAGE_DESCRIPTION
  "A fixed chain of commands over text files: a memory image, a disassembly against an\
 instruction table, four refinement passes, BASIC emission, an annotated listing, a string\
 lookup and a call-tree module cutter, with a batch command line (w4) and a small window\
 (disasm-w4).")
set(CPACK_PACKAGE_INSTALL_DIRECTORY disasm-w4)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # disasm-w4_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (libc6, libstdc++6, Qt 6 Widgets...) as dpkg-shlibdeps
# finds them; graphviz only for call-graph --svg. Unicorn is opened only by check-basic (with
# dlopen, so dpkg-shlibdeps does not see it): recommended, not required.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libunicorn2)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS graphviz)
include(CPack)
