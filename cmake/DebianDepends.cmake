# Run by cpack, not by cmake (CPACK_PROJECT_CONFIG_FILE): the Debian package's Depends, computed
# by dpkg-shlibdeps from the libraries that the program and the window module link.
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS would do the same, but it also adds ldconfig calls to
# the package's scripts for any shared object under /usr/lib, the private window module included,
# which lintian rightly warns about. MAILREADER_DEBIAN_BINARIES lists the built files.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# dpkg-shlibdeps reads the package's name from a debian/control in its working folder.
set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps)
file(WRITE ${work}/debian/control "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
# The module's references to the program's own functions are resolved against the program at run
# time; dpkg-shlibdeps's warnings about them are expected and dropped.
execute_process(COMMAND dpkg-shlibdeps -O --warnings=0 ${MAILREADER_DEBIAN_BINARIES}
  WORKING_DIRECTORY ${work} OUTPUT_VARIABLE depends ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT depends MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=([^\n]*).*" "\\1" CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
# The keyring's library is loaded when the keyring is asked for, so dpkg-shlibdeps cannot see it.
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsecret-1-0")
