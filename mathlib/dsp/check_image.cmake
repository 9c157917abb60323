# Assembles the math image with quillon /2 /h /s and turns the hexified image
# into the word list libcalvix compiles in, failing unless the four blocks
# and every routine entry are where the host library and its memory plan
# (stack from 2274, work area from 2674) expect them.
#
#   cmake -DQUILLON=... -DSOURCE=.../calvix.dsp -DWORK=dir -DOUTPUT=.../calvix_words.inc
#         -DHELPERS=.../AssembleDspImage.cmake
#         -P check_image.cmake
include(${HELPERS})
talvor_assemble_image(calvix /2 /h /s /l)
if(NOT image_assembled OR NOT EXISTS ${WORK}/calvix.dss)
  message(FATAL_ERROR "quillon could not assemble the math image:\n${image_messages}")
endif()
set(problems "")

# Magic, four blocks (address, byte count, words), end mark and its 0 word.
set(blocks "0x00FFFA00,0x00000074" "0x00FFFA80,0x00000048" "0x00FFFAD0,0x00000180"
           "0x00000000,0x00002274")
if(NOT count EQUAL 2359)
  string(APPEND problems "  the image has ${count} words, not 2359 (9436 bytes)\n")
else()
  list(GET words 0 magic)
  if(NOT magic STREQUAL "0x564B5F5F,")
    string(APPEND problems "  no __KV magic\n")
  endif()
  set(index 1)
  set(number 1)
  foreach(block IN LISTS blocks)
    string(REPLACE "," ";" expected "${block}")
    list(GET expected 0 want_address)
    list(GET expected 1 want_bytes)
    list(GET words ${index} address)
    math(EXPR next "${index} + 1")
    list(GET words ${next} bytes)
    if(NOT address STREQUAL "${want_address}," OR NOT bytes STREQUAL "${want_bytes},")
      string(APPEND problems "  block ${number} is ${address} ${bytes} instead of "
                             "${want_address}, ${want_bytes}\n")
      break()
    endif()
    math(EXPR index "${index} + 2 + ${want_bytes} / 4")
    math(EXPR number "${number} + 1")
  endforeach()
  list(GET words 2357 end_mark)
  list(GET words 2358 end_count)
  if(NOT end_mark STREQUAL "0xFFFFFFFF," OR NOT end_count STREQUAL "0x00000000,")
    string(APPEND problems "  the fourth block is not followed by the end mark\n")
  endif()
endif()

# Every entry the host names, from the symbol table.
file(STRINGS ${WORK}/calvix.dss symbol_lines)
set(entries frame=00000000 reciprocal=00000218 square_root=000002AC sine=000003D0
            cosine=00000464 log10=00000488 fourier=00000994 rfourier=000009F0
            spectrum=00000A44 convolve=00000C28 add=00000E10 sub=00000EBC
            xpcy=00000F68 scale=0000101C inner=000010FC vmult=000011A0
            mmult=0000124C atrana=00001330 gauss=00001714 tridiag=000017A0
            fir=00001914 poly_array=000019EC varray=00001AC4 vfunc=00001B4C
            polar_to_xy=00001BD8 interpolate=00001C84 spline=00001D80
            wait_states=000021F8 set_waits=0000221C parameter_block=0000003C)
foreach(entry IN LISTS entries)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 want)
  set(found "")
  foreach(line IN LISTS symbol_lines)
    if(line MATCHES "^  ${name} +([0-9A-F]+) ")
      set(found ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT found STREQUAL want)
    string(APPEND problems "  ${name} is at '${found}' instead of ${want}\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "The math image has the wrong layout:\n${problems}")
endif()
string(REPLACE ";" "\n" lines "${words}")
file(WRITE ${OUTPUT} "// Generated from calvix.dsp by quillon /h; do not edit.\n${lines}\n")
