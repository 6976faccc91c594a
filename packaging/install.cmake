# What an installation holds besides the programs (each program installs itself, see
# lumrick_program): every man page in man/, the README, the sample node to copy from, and any
# tmpfiles.d entries. A new program or page needs no change here; see packaging/README.md.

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
# The sample node's own files only, never what a call tried in it left behind (message.dat,
# the published display file).
set(lumrick_sample_node door.cfg lumrick.dat header.bbs menu.scr menu.txt)
list(TRANSFORM lumrick_sample_node PREPEND ${CMAKE_SOURCE_DIR}/sample/node/)
install(FILES ${lumrick_sample_node} DESTINATION ${CMAKE_INSTALL_DATADIR}/lumrick/sample-node)

# systemd-tmpfiles reads /usr/lib/tmpfiles.d whatever the library directory is called.
file(GLOB lumrick_tmpfiles CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/tmpfiles.d/*.conf)
if(lumrick_tmpfiles)
  install(FILES ${lumrick_tmpfiles} DESTINATION lib/tmpfiles.d)
endif()
