# The Debian package (cpack -G DEB in the build tree): everything `cmake --install` puts under
# /usr, with the dependencies worked out by dpkg-shlibdeps (from dpkg-dev) from the libraries
# the programs link.
set(CPACK_PACKAGE_NAME lumrick)
set(CPACK_PACKAGE_VENDOR "Lumrick")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that keeps one shared quote for all callers")
# The long description as Debian shows it: lines under 80 characters (CPack puts the leading
# space in front of each).
set(CPACK_PACKAGE_DESCRIPTION "Lumrick is a BBS door: started by a bulletin-board system for a caller,
LUMGATE lets the caller write, filter, confirm and read one quote that all
callers share, and publishes it into a BBS display file. LUMRSET edits the
door's configuration, and lumcheck shows what the door reads from a node's
set-up; lumspy shows the sysop the screen of a door that runs headless.
The programs run on a small emulated PC connected to the host's terminal,
serial lines, sockets and file system.")
# Who answers for the package. A packager sets their own name and address:
#   cmake -S . -B build -DLUMRICK_PACKAGE_CONTACT="Your Name <you@your.domain>"
set(LUMRICK_PACKAGE_CONTACT "Lumrick developers <lumrick@example.org>" CACHE STRING
  "The Maintainer field of the Debian package: change it to your own name and address")
set(CPACK_PACKAGE_CONTACT ${LUMRICK_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs are stripped as Debian strips them, .comment and .note sections too, in the
# package only (package-strip.cmake); a build tree and `cmake --install` keep their symbols.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-strip.cmake)
set(CPACK_LUMRICK_STRIP ${CMAKE_STRIP})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# postinst makes the group lumrick (addgroup, where systemd-sysusers is absent) and
# /run/lumrick; postrm removes both at purge.
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/deb/postinst ${CMAKE_CURRENT_LIST_DIR}/deb/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# CPack's own source package leaves out build trees and the repository; `cmake --build build
# --target dist` (below) is the documented way to make the source archive.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")

include(CPack)

# The source archive for packagers: the committed tree at HEAD, named by the version. The
# target is always there; whether git and a checkout are is found out when it runs, so that
# installing git later needs no new configure (packaging/dist.sh).
add_custom_target(dist
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dist.sh ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/lumrick-${PROJECT_VERSION}.tar.gz lumrick-${PROJECT_VERSION}
  COMMENT "Writing lumrick-${PROJECT_VERSION}.tar.gz from the commit checked out"
  VERBATIM)
