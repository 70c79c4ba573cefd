# A Debian package of the installed tree (cmake --install):
#   cmake --build build --target package      -> build/vantrel-vizeru_<version>_<arch>.deb
#   (or: cd build && cpack -G DEB)
# The libraries the binaries link are turned into Depends by dpkg-shlibdeps; what they run or
# load without linking it is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel-vizeru)
set(CPACK_PACKAGE_VENDOR Vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Finds duplicate video files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vantrel Vizeru lists the videos of a folder and groups copies by equal size, equal SHA-256, "
    "similar audio, similar pictures over time or similar visual meaning, so that one file per "
    "group can be kept and the others moved to the Trash. English and Simplified Chinese.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vantrel-vizeru)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vantrel <packages@vantrel.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vizeru.example.org")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Linked into the tools tree (not linked against): the decoder and its probe, the audio
# fingerprinter, the runtime of the embedding script; xdg-open for "open" and "show in folder".
# (The X11 platform plug-in comes with libqt6gui6, which the linking brings in.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libchromaprint-tools, nodejs, xdg-utils")
# Chinese glyphs, Qt's own dialog texts in Chinese, native Wayland windows, and the faster
# unzip (libarchive does the same work when it is missing).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, qt6-wayland, unzip")

include(CPack)
