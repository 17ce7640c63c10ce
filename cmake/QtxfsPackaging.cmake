# `make package`: one Debian package with the program, qtxfs, postlark, the mail library and its
# header, the desktop entry, icon, AppStream metainfo, manual pages and bash completion.
# Library dependencies are computed by dpkg-shlibdeps (the program links Qt SVG, so the package
# that also holds the SVG image plugin is among them).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qtxfilesplitter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "split, merge and fingerprint very large files")
set(CPACK_PACKAGE_DESCRIPTION
    "QTXFileSplitter splits files of any size into numbered sub-files by size or by lines,
merges them back byte for byte, counts lines and computes SHA-1 digests. Sub-files can be
packed into ZIP or 7z archives, mailed and uploaded by FTP. The package holds the Qt desktop
program, the qtxfs command line and the Postlark mail library with its postlark command.")
set(CPACK_PACKAGE_CONTACT "QTXFileSplitter developers <qtxfilesplitter@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/mailer)
set(CPACK_STRIP_FILES ON)
include(CPack)
