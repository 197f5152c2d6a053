# Fails when a translation catalogue misses texts of the sources or keeps texts they no
# longer have: lupdate is run on a copy of it, which must come out unchanged.
#   cmake -DLUPDATE=... -DCATALOGUE=x.ts -DSOURCES=a|b -DOPTIONS=o|p -DINCLUDES=d|e -DWORK=dir -P CatalogueCurrent.cmake
foreach(list SOURCES OPTIONS INCLUDES)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()
set(include_options "")
foreach(folder IN LISTS INCLUDES)
  list(APPEND include_options "-I${folder}")
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${CATALOGUE} NAME)
file(COPY_FILE ${CATALOGUE} ${WORK}/${name})
execute_process(COMMAND ${LUPDATE} ${include_options} ${OPTIONS} ${SOURCES} -ts ${WORK}/${name}
                RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed)
  message(FATAL_ERROR "lupdate failed:\n${said}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CATALOGUE} ${WORK}/${name} RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND diff -u ${CATALOGUE} ${WORK}/${name} OUTPUT_VARIABLE changes)
  message(FATAL_ERROR "${name} is not up to date with the sources: build the target mirolvanta_gui_lupdate "
                      "and translate what it adds.\n${said}\n${changes}")
endif()
message(STATUS "${name} is up to date:\n${said}")
