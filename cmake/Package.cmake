# The Debian package (scripts/package): what `cmake --install` puts under /usr,
# stripped, with the library dependencies dpkg-shlibdeps reads off the program.
# Only what is loaded without being linked (fonts, optional plugins and services)
# is named here. The segmentation model is in the package as built: nothing is
# fetched when the package is installed or the program runs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR Quorvex)
set(CPACK_PACKAGE_CONTACT "Quorvex developers <dev@quorvex.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo station for tethered capture, templates and uploads")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvex runs a photo station at an event: capture sessions for customers,\n"
  "a tethered Canon or Nikon camera over USB or a video camera, photos\n"
  "composited onto the account's templates, and uploads by HTTP and SFTP\n"
  "through queues that survive failures.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# Installed with DESTDIR set to the staging folder and the prefix /usr, so the desktop
# entry names /usr/bin/quorvex, not a path in the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The renderer's and the screens' fonts (fontconfig finds them by name).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, fonts-liberation2, fonts-dejavu-core, fonts-noto-color-emoji")
# iPhone trust and lock state, links in the browser, the quasken: handler in mimeinfo.cache
# for desktops without their own index, SFTP passwords, TIFF and WebP in the library, Wayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "usbmuxd, xdg-utils, desktop-file-utils, gnome-keyring, qt6-image-formats-plugins, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Packaging installs what is built; scripts/package builds only the program and its icons.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
