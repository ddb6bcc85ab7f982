# Generates the catalogue template from the sources: every text marked with _() or N_() in the
# window's and the GIMP plug-in's code, and the parameter labels of the retouch parameter table.
#
#   cmake -DSOURCE_DIR=... -DLABELS_TOOL=... -DOUTPUT=... -DWORK_DIR=... -P make_pot.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/app/*.cpp ${SOURCE_DIR}/src/app/*.h
  ${SOURCE_DIR}/src/view/*.cpp ${SOURCE_DIR}/src/view/*.h
  ${SOURCE_DIR}/src/gimp/*.cpp ${SOURCE_DIR}/src/gimp/*.h)
list(SORT sources)
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_
          --package-name=Lumivell --package-version=1.0 --sort-by-file
          --output=${WORK_DIR}/sources.pot ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${LABELS_TOOL} OUTPUT_FILE ${WORK_DIR}/labels.pot COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND msgcat --use-first --output-file=${OUTPUT} ${WORK_DIR}/sources.pot ${WORK_DIR}/labels.pot
  COMMAND_ERROR_IS_FATAL ANY)
