# The program installed as a desktop program, and the Debian package made of the same files.
#
#   cmake --install build --prefix P     P/bin/mailreader, P/lib/mailreader/mailreader-window.so, the
#                                        menu entry, icon, AppStream metadata, manual page, bash
#                                        completion, and the copyright and changelog in share/doc
#   (cd build && cpack -G DEB)           mailreader_VERSION_ARCH.deb, the same files under /usr
#
# The data files live in packaging/. The program finds its window module from its own location,
# beside itself (the build tree) or in ../lib/mailreader/ (an install), so the two folders below
# are fixed: bin and lib/mailreader, whatever GNUInstallDirs would choose.
# The tests labelled "package" (tests/package/) check an install, the data files and the package.
if(NOT TARGET mailreader OR NOT TARGET mailreader_window)
  return()
endif()

set(MAILREADER_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Debian wants the manual page and the changelog compressed, without a timestamp in the gzip
# header so that two builds give the same bytes.
set(MAILREADER_COMPRESSED_DOCS)
foreach(pair IN ITEMS "mailreader.1|mailreader.1.gz" "debian/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${MAILREADER_PACKAGING_DIR}/${source} > ${PROJECT_BINARY_DIR}/packaging/${output}
    DEPENDS ${MAILREADER_PACKAGING_DIR}/${source}
    VERBATIM)
  list(APPEND MAILREADER_COMPRESSED_DOCS ${PROJECT_BINARY_DIR}/packaging/${output})
endforeach()
add_custom_target(mailreader_docs ALL DEPENDS ${MAILREADER_COMPRESSED_DOCS})

install(TARGETS mailreader RUNTIME DESTINATION bin)
install(TARGETS mailreader_window LIBRARY DESTINATION lib/mailreader)
install(FILES ${MAILREADER_PACKAGING_DIR}/mailreader.desktop DESTINATION share/applications)
install(FILES ${MAILREADER_PACKAGING_DIR}/mailreader.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${MAILREADER_PACKAGING_DIR}/org.example.mailreader.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PROJECT_BINARY_DIR}/packaging/mailreader.1.gz DESTINATION share/man/man1)
install(FILES ${MAILREADER_PACKAGING_DIR}/mailreader.bash-completion
  DESTINATION share/bash-completion/completions RENAME mailreader)
install(FILES ${MAILREADER_PACKAGING_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION share/doc/mailreader)

# The Debian package. Its Depends are computed when cpack runs (DebianDepends.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mailreader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The window's captions are Traditional Chinese; without a font that has them every one is a box.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-arphic-uming")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake CONTENT
  "set(MAILREADER_DEBIAN_BINARIES \"$<TARGET_FILE:mailreader>;$<TARGET_FILE:mailreader_window>\")
include(${CMAKE_CURRENT_LIST_DIR}/DebianDepends.cmake)
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "mailreader developers <mailreader@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop mail reader for one POP3 mailbox")
set(CPACK_PACKAGE_DESCRIPTION "mailreader logs in to one POP3 mailbox, over TLS or in plain text, lists the
messages waiting there (subject, sender, time and size of each) and shows the
one chosen: its sender, date, subject, body text and attachment, with MIME,
base64, quoted-printable, UUE/XXE and encoded words decoded. Its window has
Traditional Chinese captions and decodes Big5 subjects itself; the same
commands also run from the command line without a window. It never deletes
mail on the server and sends none.")
include(CPack)

if(BUILD_TESTING)
  # The private Dovecot of the interop tests: tests/CMakeLists.txt starts it as the fixture "dovecot"
  # with its state in this folder.
  set(MAILREADER_PACKAGE_DOVECOT_STATE ${PROJECT_BINARY_DIR}/tests/dovecot-test)
  set(package_tests ${PROJECT_SOURCE_DIR}/tests/package)
  add_test(NAME package_install
    COMMAND ${package_tests}/installed-program.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  add_test(NAME package_data
    COMMAND ${package_tests}/data-files.sh ${MAILREADER_PACKAGING_DIR} $<TARGET_FILE:mailreader> ${PROJECT_VERSION})
  add_test(NAME package_deb COMMAND ${package_tests}/debian-package.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  # The package on a real X server with a window manager, started from its menu entry with no config
  # file. Alone on the machine: its waits are for a window manager and a program on two cores.
  add_test(NAME package_desktop COMMAND ${package_tests}/desktop-first-start.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(package_install package_data package_deb PROPERTIES LABELS package TIMEOUT 600)
  set_tests_properties(package_desktop PROPERTIES LABELS package TIMEOUT 180 RUN_SERIAL TRUE)
  # The built program's modern window on a real X server: driven with the keyboard alone, and read
  # through the accessibility bus as a screen reader reads it.
  add_test(NAME package_modern_keyboard COMMAND ${package_tests}/desktop-modern-keyboard.sh ${PROJECT_BINARY_DIR})
  add_test(NAME package_modern_atspi COMMAND ${package_tests}/desktop-modern-atspi.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(package_modern_keyboard package_modern_atspi PROPERTIES LABELS package TIMEOUT 120
    RUN_SERIAL TRUE)
  set_tests_properties(package_install PROPERTIES FIXTURES_REQUIRED dovecot
    ENVIRONMENT "MAILREADER_DOVECOT_STATE=${MAILREADER_PACKAGE_DOVECOT_STATE};QT_QPA_PLATFORM=offscreen")
endif()
