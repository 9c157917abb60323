# Writes a program's man page from its --help with help2man, adds the
# sections of INCLUDE and COMMON (help2man include files), and gzips it.
# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... [-DSUMMARY=...]
#       [-DINCLUDE=file.h2m] [-DCOMMON=common.h2m] -DOUTPUT=page.1.gz -P talvor_man_page.cmake
if(NOT SUMMARY)
  set(SUMMARY "${NAME} from the TALVOR kit")
endif()
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
string(REGEX REPLACE "\\.gz$" "" plain ${OUTPUT})
set(includes)
foreach(file IN ITEMS ${INCLUDE} ${COMMON})
  if(EXISTS ${file})
    list(APPEND includes --include=${file})
  endif()
endforeach()
list(REMOVE_DUPLICATES includes)
# An include file's own NAME section says best what the program is.
set(name_option --name=${SUMMARY})
if(INCLUDE AND EXISTS ${INCLUDE})
  file(READ ${INCLUDE} include_text)
  if(include_text MATCHES "\\[NAME\\]")
    set(name_option)
  endif()
endif()
# Printing the usage is no leak test; sanitizer builds make pages too.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(
  COMMAND ${HELP2MAN} --no-info --version-string=${VERSION} ${name_option}
          "--source=TALVOR kit ${VERSION}" ${includes} --output=${plain}.tmp ${PROGRAM}
  TIMEOUT 60
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${plain}.tmp)
  message(FATAL_ERROR "${NAME}: no man page: '${NAME} --help' must print its usage and exit 0\n${errors}")
endif()
# gzip -n: no name or time in the header, so the page is the same every build.
execute_process(COMMAND gzip -9 -n -c ${plain}.tmp OUTPUT_FILE ${OUTPUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME}: gzip failed")
endif()
file(RENAME ${plain}.tmp ${plain})
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
