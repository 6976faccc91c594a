# The Debian package (cpack -G DEB in the build tree): everything `cmake --install` puts under
# /usr, with the dependencies worked out by dpkg-shlibdeps (from dpkg-dev) from the libraries
# the programs link.
set(CPACK_PACKAGE_NAME lumrick)
set(CPACK_PACKAGE_VENDOR "Lumrick")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that keeps one shared quote for all callers")
set(CPACK_PACKAGE_DESCRIPTION "Lumrick is a BBS door: started by a bulletin-board system for a caller, \
LUMGATE lets the caller write, filter, confirm and read one quote that all callers share, and \
publishes it into a BBS display file. LUMRSET edits the door's configuration, and lumcheck shows \
what the door reads from a node's set-up. The programs run on a small emulated PC connected to \
the host's terminal, serial lines, sockets and file system.")
set(LUMRICK_PACKAGE_CONTACT "Lumrick maintainers <lumrick@localhost>" CACHE STRING
  "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${LUMRICK_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

# CPack's own source package leaves out build trees and the repository; `cmake --build build
# --target dist` (below) is the documented way to make the source archive.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/\\\\.cache/")

include(CPack)

# The source archive for packagers: the committed tree at HEAD, named by the version.
# Only in a checkout: in an unpacked archive, git would find whatever repository encloses it.
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  add_custom_target(dist
    COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} archive --format=tar.gz
      --prefix=lumrick-${PROJECT_VERSION}/ -o ${CMAKE_BINARY_DIR}/lumrick-${PROJECT_VERSION}.tar.gz HEAD
    COMMENT "Writing lumrick-${PROJECT_VERSION}.tar.gz from the commit checked out"
    VERBATIM)
endif()
