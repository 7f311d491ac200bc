# The Debian package, built by scripts/package: what cmake/Install.cmake installs, under /usr,
# with the library dependencies found by dpkg-shlibdeps.
set(SELVARIN_PACKAGE_MAINTAINER "Selvarin <packages@selvarin.app>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvarin)
set(CPACK_PACKAGE_VENDOR Selvarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "protect files with passwords")
set(CPACK_PACKAGE_DESCRIPTION
    "Selvarin encrypts files with a password into containers kept beside them, decrypts them\n"
    "again, watches folders and encrypts every new file in them, hides files in a private\n"
    "store, and lists and previews containers without leaving plain text behind. The package\n"
    "holds the desktop program and the command-line tool selvarin-cli.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SELVARIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SELVARIN_WEBSITE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The screens draw every text in DejaVu Sans, loaded at start.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")

include(CPack)
