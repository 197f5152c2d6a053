# The Debian package, made by CPack from the install rules (tools/package.sh):
#   cpack -G DEB  in a build folder configured with -DCMAKE_INSTALL_PREFIX=/usr
# Depends: comes from dpkg-shlibdeps; binaries are stripped; the licence and the
# changelog go to /usr/share/doc/mirolvanta as Debian wants them.

set(MIROLVANTA_DEB_RELEASE 1)
set(MIROLVANTA_DEB_VERSION ${PROJECT_VERSION}-${MIROLVANTA_DEB_RELEASE})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${MIROLVANTA_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME mirolvanta)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
mirolvanta_install_gzipped(${CMAKE_BINARY_DIR}/packaging/changelog.Debian ${MIROLVANTA_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirolvanta)
set(CPACK_PACKAGE_VENDOR "The Mirolvanta developers")
set(CPACK_PACKAGE_CONTACT "Mirolvanta developers <dev@mirolvanta.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MIROLVANTA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://mirolvanta.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# dpkg-shlibdeps must not look for a package that provides the private wiping library.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Qt's own catalogues name the standard buttons and dialogs in the desktop's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lock, unlock and shred files and folders with a password")
# One paragraph per line group, lines under 80 characters: CPack indents them.
set(CPACK_PACKAGE_DESCRIPTION "Mirolvanta protects files with one password. Locking compresses and
encrypts a file in place; a folder is locked as one file. Unlocking gives
the files back as they were, and shredding overwrites files before
deleting them.

The package holds the window program (mirolvanta), the command line
(mirolvanta-cli), the file type of locked files and actions for the
Files, Dolphin, Nemo and Caja file managers.")
include(CPack)
