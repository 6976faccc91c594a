# What an installation holds besides the programs (each program installs itself, see
# lumrick_program): every man page in man/, the README, the licence (as a Debian copyright
# file) and the changelog, the sample node to copy from, and the sysusers.d and tmpfiles.d
# entries. A new program or page needs no change here; see packaging/README.md.

# Man pages are installed compressed, as the distribution's own are.
file(GLOB lumrick_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-8])
set(lumrick_man_built)
foreach(page ${lumrick_man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([1-8])$" "\\1" section ${name})
  set(out ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${page} > ${out}
    DEPENDS ${page} VERBATIM)
  list(APPEND lumrick_man_built ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
if(lumrick_man_built)
  add_custom_target(man_pages ALL DEPENDS ${lumrick_man_built})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# LICENSE in the machine-readable form Debian reads: its title and copyright line become the
# header, the permission and the disclaimer the licence's text (one space in, "." for a
# blank line).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE lumrick_license)
list(FILTER lumrick_license EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(lumrick_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Lumrick\n\nFiles: *\nCopyright: 2027 the Lumrick developers\nLicense: Expat\n")
set(lumrick_leading ON)
foreach(line IN LISTS lumrick_license)
  if(line STREQUAL "")
    if(NOT lumrick_leading)
      list(APPEND lumrick_copyright " .\n")
    endif()
  else()
    set(lumrick_leading OFF)
    list(APPEND lumrick_copyright " ${line}\n")
  endif()
endforeach()
list(JOIN lumrick_copyright "" lumrick_copyright)
file(WRITE ${CMAKE_BINARY_DIR}/copyright "${lumrick_copyright}")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog, in Debian's format, compressed as Debian wants it.
set(lumrick_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${lumrick_changelog}
  COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${lumrick_changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${lumrick_changelog})
install(FILES ${lumrick_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The sample node's own files only, never what a call tried in it left behind (message.dat,
# the published display file).
set(lumrick_sample_node door.cfg lumrick.dat header.bbs menu.scr menu.txt)
list(TRANSFORM lumrick_sample_node PREPEND ${CMAKE_SOURCE_DIR}/sample/node/)
install(FILES ${lumrick_sample_node} DESTINATION ${CMAKE_INSTALL_DATADIR}/lumrick/sample-node)

# lintian reads a package's overrides from /usr/share/lintian/overrides: only an installation
# under /usr (the Debian package, a staged install for one) gets them.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(INSTALL ${CMAKE_SOURCE_DIR}/packaging/deb/lintian-overrides
    DESTINATION /usr/share/lintian/overrides RENAME lumrick)
endif()")

# systemd-sysusers and systemd-tmpfiles read /usr/lib/sysusers.d and /usr/lib/tmpfiles.d
# whatever the library directory is called.
foreach(kind sysusers.d tmpfiles.d)
  file(GLOB lumrick_entries CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${kind}/*.conf)
  if(lumrick_entries)
    install(FILES ${lumrick_entries} DESTINATION lib/${kind})
  endif()
endforeach()

# `sudo cmake --install build` writes the list of what it installed to build/install_manifest.txt.
# Made now, by the user who builds, the file stays theirs when root rewrites it, so that the
# next step (cpack, a new install) can write it again.
if(NOT EXISTS ${CMAKE_BINARY_DIR}/install_manifest.txt)
  file(TOUCH ${CMAKE_BINARY_DIR}/install_manifest.txt)
endif()
