# The Debian package: `cmake --build build --target package` makes
# quorvel_VERSION_ARCH.deb with CPack, installed under /usr: both programs,
# the rig helper, the help pages, the desktop entry, the icons and the
# manual pages. Its dependencies come from the shared libraries the programs
# link (dpkg-shlibdeps). scripts/package_check.sh builds, checks, installs
# and removes it.
set(QUORVEL_MAINTAINER "QUORVEL developers <quorvel@example.org>" CACHE STRING
  "The package's maintainer, as Debian writes it: Name <address>")

# What Debian wants in /usr/share/doc/quorvel: the copyright and a changelog,
# compressed as dpkg does (-9n: no name, no time stamp inside).
string(TIMESTAMP QUORVEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORVEL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound-card modem and chat terminal for the JVK amateur radio mode")
set(CPACK_PACKAGE_DESCRIPTION
  "QUORVEL sends typed text as 33-tone incremental-frequency-keyed audio into
an SSB transceiver and turns received tones back into text, for
keyboard-to-keyboard chat on the HF bands. It keys the radio by serial
DTR/RTS, CAT commands or Hamlib, and adds CallMode, a selective-calling
layer with addressed sentences, automatic replies, relays, file transfer,
alerts, a heard list and beacons.

The package holds the window quorvel (Qt 6) and the command-line tool
jvkmodem, which encodes, decodes and simulates the mode without a window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# rigctld, to share a radio with other programs; a JACK server.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libhamlib-utils, jackd2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
