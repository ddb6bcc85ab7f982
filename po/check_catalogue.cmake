# Fails unless PO_FILE translates every text of a template freshly made from the sources.
include(${CMAKE_CURRENT_LIST_DIR}/make_pot.cmake)
execute_process(COMMAND msgcmp ${PO_FILE} ${OUTPUT} RESULT_VARIABLE missing)
if(missing)
  message(FATAL_ERROR "${PO_FILE} does not translate every text of the sources")
endif()
execute_process(COMMAND msgfmt --check --statistics --output-file=/dev/null ${PO_FILE}
  ERROR_VARIABLE statistics RESULT_VARIABLE invalid)
if(invalid OR statistics MATCHES "untranslated|fuzzy")
  message(FATAL_ERROR "${PO_FILE}: ${statistics}")
endif()
