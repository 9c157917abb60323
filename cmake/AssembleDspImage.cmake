# Script-mode helper for the layout checks of the DSP images the libraries
# and the monitor carry: assembles ${SOURCE} with quillon in ${WORK} and
# reads the words of the hexified image.
#
#   talvor_assemble_image(<base> <flags>...)
#
# Copies ${SOURCE} to ${WORK}/<base>.dsp, runs ${QUILLON} <flags> <base>.dsp
# there and sets, in the caller:
#   image_assembled  TRUE when quillon succeeded and <base>.dsh exists
#   image_messages   what quillon printed
#   words, count     the image's words ("0x...," each) and how many
function(talvor_assemble_image base)
  file(MAKE_DIRECTORY ${WORK})
  configure_file(${SOURCE} ${WORK}/${base}.dsp COPYONLY)
  file(REMOVE ${WORK}/${base}.dsh ${WORK}/${base}.dss)
  execute_process(COMMAND ${QUILLON} ${ARGN} ${base}.dsp
                  WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE status
                  OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(image_messages "${out}${err}" PARENT_SCOPE)
  if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/${base}.dsh)
    set(image_assembled FALSE PARENT_SCOPE)
    set(words "" PARENT_SCOPE)
    set(count 0 PARENT_SCOPE)
    return()
  endif()
  file(READ ${WORK}/${base}.dsh text)
  string(REGEX MATCHALL "0x[0-9A-F]+," image_words "${text}")
  list(LENGTH image_words image_count)
  set(image_assembled TRUE PARENT_SCOPE)
  set(words "${image_words}" PARENT_SCOPE)
  set(count ${image_count} PARENT_SCOPE)
endfunction()
