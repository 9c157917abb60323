# Assembles the breakpoint stub with quillon /h and turns the hexified image
# into the word list varnel compiles in, failing unless the image is exactly
# the two blocks the monitor's handshake relies on: 4 bytes (the stop flag)
# at 0xFFF800 and 344 bytes of code at 0xFFF88C, with the wait word at
# 0xFFF9D0 and the resume words at 0xFFF9D8.
#
#   cmake -DQUILLON=... -DSOURCE=.../stub.dsp -DWORK=dir -DOUTPUT=.../stub_words.inc
#         -DHELPERS=.../AssembleDspImage.cmake
#         -P check_stub.cmake
include(${HELPERS})
talvor_assemble_image(stub /h)
if(NOT image_assembled)
  message(FATAL_ERROR "quillon could not assemble the breakpoint stub:\n${image_messages}")
endif()
set(problems "")
# magic, (FFF800, 4, flag), (FFF88C, 0x158, 86 words), FFFFFFFF, 0
if(NOT count EQUAL 94)
  string(APPEND problems "  the image has ${count} words, not 94\n")
else()
  set(expected "0:0x564B5F5F" "1:0x00FFF800" "2:0x00000004" "4:0x00FFF88C" "5:0x00000158"
               "92:0xFFFFFFFF" "93:0x00000000")
  foreach(pair IN LISTS expected)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 index)
    list(GET pair 1 value)
    list(GET words ${index} actual)
    if(NOT actual STREQUAL "${value},")
      string(APPEND problems "  word ${index} is ${actual} instead of ${value}\n")
    endif()
  endforeach()
  # The wait word (0xFFF9D0, word 6 + 81) is the jump to itself.
  list(GET words 87 wait)
  if(NOT wait STREQUAL "0xBFE0F9D0,")
    string(APPEND problems "  the word at 0xFFF9D0 is ${wait}, not goto 0xFFF9D0\n")
  endif()
endif()
if(problems)
  message(FATAL_ERROR "The breakpoint stub image has the wrong layout "
                      "(4 bytes at 0xFFF800, 344 bytes at 0xFFF88C):\n${problems}")
endif()
# The monitor carries the image up to the end mark (372 bytes); the loader
# stops at the end address and never reads the count after it.
list(SUBLIST words 0 93 carried)
string(REPLACE ";" "\n" lines "${carried}")
file(WRITE ${OUTPUT} "// Generated from stub.dsp by quillon /h; do not edit.\n${lines}\n")
