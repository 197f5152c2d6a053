# Installs a text file compressed with gzip -9n (no name, no time stamp: the same bytes
# on every build), as man pages and Debian changelogs are installed.
find_program(GZIP_PROGRAM gzip REQUIRED)

function(mirolvanta_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(target_name ${ARGV2})
  if(NOT target_name)
    set(target_name ${name})
  endif()
  set(output ${CMAKE_CURRENT_BINARY_DIR}/gz/${target_name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gz
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${GZIP_PROGRAM} ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gz_${target_name}" custom)
  add_custom_target(${custom} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination})
endfunction()
