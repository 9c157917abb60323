# Assembles the acquisition program with quillon /h and turns the hexified
# image into the word list the library compiles in, failing unless the image
# has the one layout the library and the host parameter block rely on.
#
#   cmake -DQUILLON=... -DSOURCE=.../acquire.dsp -DWORK=dir -DOUTPUT=.../acquire_words.inc
#         -DHELPERS=.../AssembleDspImage.cmake
#         -DREQUIRED=ON|OFF -P check_image.cmake
#
# With REQUIRED OFF, a source that quillon does not (yet) accept leaves an
# empty image behind and a warning; an image with the wrong layout always
# fails the build.
include(${HELPERS})
talvor_assemble_image(acquire /h)
if(NOT image_assembled)
  if(REQUIRED)
    message(FATAL_ERROR "quillon could not assemble the acquisition program:\n${image_messages}")
  endif()
  message(WARNING "quillon could not assemble the acquisition program yet; "
                  "libzelkan carries no program:\n${image_messages}")
  file(WRITE ${OUTPUT} "// No acquisition program: quillon refused acquire.dsp.\n")
  return()
endif()
set(problems "")
if(NOT count EQUAL 332)
  string(APPEND problems "  the image has ${count} words, not 332 (1328 bytes)\n")
else()
  list(GET words 0 magic)
  list(GET words 1 address)
  list(GET words 2 bytes)
  list(GET words 330 end_mark)
  list(GET words 331 end_count)
  if(NOT magic STREQUAL "0x564B5F5F,")
    string(APPEND problems "  no __KV magic\n")
  endif()
  if(NOT address STREQUAL "0x00000000,")
    string(APPEND problems "  the section starts at ${address} instead of 0\n")
  endif()
  if(NOT bytes STREQUAL "0x0000051C,")
    string(APPEND problems "  the section holds ${bytes} bytes instead of 1308 (0x51C)\n")
  endif()
  if(NOT end_mark STREQUAL "0xFFFFFFFF," OR NOT end_count STREQUAL "0x00000000,")
    string(APPEND problems "  the one section is not followed by the end mark\n")
  endif()
endif()
if(problems)
  message(FATAL_ERROR "The acquisition program image has the wrong layout "
                      "(one section of 1308 bytes at 0, code in 0x000-0x0FF, "
                      "parameters in 0x100-0x51B):\n${problems}")
endif()
string(REPLACE ";" "\n" lines "${words}")
file(WRITE ${OUTPUT} "// Generated from acquire.dsp by quillon /h; do not edit.\n${lines}\n")
