# Writes a program's man page from its --help with help2man.
# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... [-DSUMMARY=...]
#       -DOUTPUT=... -P talvor_man_page.cmake
if(NOT SUMMARY)
  set(SUMMARY "${NAME} from the TALVOR kit")
endif()
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
# Printing the usage is no leak test; sanitizer builds make pages too.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(
  COMMAND ${HELP2MAN} --no-info --version-string=${VERSION}
          --name=${SUMMARY} "--source=TALVOR kit ${VERSION}" --output=${OUTPUT}.tmp ${PROGRAM}
  TIMEOUT 60
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "${NAME}: no man page: '${NAME} --help' must print its usage and exit 0\n${errors}")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
