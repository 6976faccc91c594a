# Run by CPack after it has installed the package's files into its staging directory: strips
# the programs as Debian does (symbols, .comment and .note sections).
file(GLOB_RECURSE lumrick_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS lumrick_programs)
  execute_process(COMMAND ${CPACK_LUMRICK_STRIP} --remove-section=.comment --remove-section=.note
    ${program} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()
