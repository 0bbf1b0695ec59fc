# Debian package of the three programs and their manual pages:
#   cpack -G DEB          (in the build folder; or: cmake --build <build> --target package)
# It installs into /usr: /usr/bin/shotinfo, shotclock, shotnote,
# /usr/share/man/man1/shotinfo.1.gz, shotclock.1.gz, shotnote.1.gz, and the
# package's copyright and changelog.gz in /usr/share/doc/shotinfo.

# The copyright and the changelog (compressed, as Debian wants it) are the
# install component "debian": a plain cmake --install leaves them out, since
# only the package needs them, and CPack installs them beside the rest.
include(${CMAKE_CURRENT_LIST_DIR}/debian/Gzip.cmake)
shot_gzip(shot_debian_changelog ${PROJECT_BINARY_DIR}/debian
  ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${shot_debian_changelog_files}
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(SHOT_PACKAGE_MAINTAINER "shotinfo developers <shotinfo@example.org>" CACHE STRING
    "Maintainer field of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SHOT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines short enough for the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "shotinfo prints the Exif properties of pictures as readable text:"
  "camera, exposure, flash, GPS position, comments. shotclock shows,"
  "shifts, sets and writes back the three Exif timestamps, and lists"
  "pictures by the time they were taken. shotnote shows, sets or blanks"
  "the Exif user comment. The two writers change only the bytes of the"
  "value they rewrite: nothing in the file moves."
  "They read JPEG, TIFF and the raw formats built on it, RAF, MRW, HEIF,"
  "AVIF, CR3, PNG, WebP and JPEG XL, and rewrite them in place; Exif"
  "data that is compressed is only read.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The default install, then the component that it leaves out.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
  "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
# The folders of the package (usr, usr/bin, ...) are made with the
# packager's umask; this sets them to rwxr-xr-x before the package is built.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageDirModes.cmake)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SHOT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from dpkg-shlibdeps (Debian package dpkg-dev): libc6, zlib1g
# and libbrotli1 at the lowest versions that the programs need (the C++
# runtime is linked in; with SHOT_SANITIZE it is not, and the sanitizer
# runtimes come too).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)

if(NOT BUILD_TESTING)
  return()
endif()

set(shot_programs shotinfo shotclock shotnote)
string(JOIN "," shot_program_list ${shot_programs})

# cmake --install into a scratch prefix: the programs in bin, the compressed
# pages in share/man/man1, and nothing else; removed through the install
# manifest, it leaves no folder of its own.
add_test(NAME install_layout
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DCONFIG=$<CONFIG>
    -DSCRATCH=${PROJECT_BINARY_DIR}/check-install
    -DBINDIR=${CMAKE_INSTALL_BINDIR}
    -DMANDIR=${CMAKE_INSTALL_MANDIR}
    -DPROGRAMS=${shot_program_list}
    -DGZIP=${SHOT_GZIP}
    -DMAN_SOURCE_DIR=${PROJECT_SOURCE_DIR}/man
    -DSHOTINFO=$<TARGET_FILE:shotinfo>
    -DSAMPLE=${PROJECT_BINARY_DIR}/sample.jpg
    -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstall.cmake)

# cpack -G DEB into a scratch folder, then the package's control fields and
# contents as dpkg-deb reads them, and lintian's verdict.
find_program(SHOT_DPKG_DEB dpkg-deb DOC "dpkg-deb, for the check of the Debian package")
find_program(SHOT_DPKG dpkg DOC "dpkg, for the package architecture")
find_program(SHOT_LINTIAN lintian DOC "lintian, for the check of the Debian package")
add_test(NAME package_deb
  COMMAND ${CMAKE_COMMAND}
    -DCPACK=${CMAKE_CPACK_COMMAND}
    -DDPKG_DEB=${SHOT_DPKG_DEB}
    -DDPKG=${SHOT_DPKG}
    -DLINTIAN=${SHOT_LINTIAN}
    -DGZIP=${SHOT_GZIP}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DCONFIG=$<CONFIG>
    -DSCRATCH=${PROJECT_BINARY_DIR}/check-package
    -DNAME=${CPACK_PACKAGE_NAME}
    -DVERSION=${CPACK_PACKAGE_VERSION}
    -DMAINTAINER=${CPACK_DEBIAN_PACKAGE_MAINTAINER}
    -DSUMMARY=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
    -DPROGRAMS=${shot_program_list}
    -DMAN_SOURCE_DIR=${PROJECT_SOURCE_DIR}/man
    -DDEBIAN_SOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/debian
    -DSHOTINFO=$<TARGET_FILE:shotinfo>
    -DSAMPLE=${PROJECT_BINARY_DIR}/sample.jpg
    -P ${PROJECT_SOURCE_DIR}/cmake/CheckPackage.cmake)

# Both checks run the build's install rules, which rewrite the build folder's
# install_manifest.txt: they must not run at the same time.
set_tests_properties(install_layout package_deb PROPERTIES RESOURCE_LOCK shot_install_rules)
