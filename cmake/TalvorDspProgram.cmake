# talvor_add_dsp_program(<target> SOURCES file.dsp... [OPTIONS switch...])
#
# Assembles DSP sources with quillon (Talvor::quillon) into
# ${CMAKE_CURRENT_BINARY_DIR}/<target>/ at build time, again whenever a
# source changes, and makes <target> an interface library: a host program
# that links it can #include "file.dsh" and hand file_dsh to
# TALVOR_KvHexLoad, and #include "file.dsc" for DSP_<name> addresses of
# its globals (for TALVOR_Get and TALVOR_Put). Beside them lie file.dso (for TALVOR_KvLoad or
# talvor-sim), file.dss (the symbols) and file.dsl (the listing with source
# lines) to install or debug with. OPTIONS are further quillon switches,
# e.g. /2 for two passes or /n- for no automatic nops.
#
# The target's properties TALVOR_DSP_OUTPUT_DIR, TALVOR_DSP_OBJECTS (the
# .dso files), TALVOR_DSP_SYMBOLS (.dss) and TALVOR_DSP_LISTINGS (.dsl) name
# what was made, e.g. for install(FILES ...).
function(talvor_add_dsp_program target)
  cmake_parse_arguments(D "" "" "SOURCES;OPTIONS" ${ARGN})
  if(D_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "talvor_add_dsp_program(${target}): unknown arguments ${D_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT D_SOURCES)
    message(FATAL_ERROR "talvor_add_dsp_program(${target}): no SOURCES")
  endif()
  if(NOT TARGET Talvor::quillon)
    message(FATAL_ERROR "talvor_add_dsp_program(${target}): no Talvor::quillon "
                        "(find_package(Talvor) first)")
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(made)
  set(objects)
  set(symbols)
  set(listings)
  foreach(source IN LISTS D_SOURCES)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    # quillon names its outputs after the file name up to its first ".".
    get_filename_component(name ${source} NAME)
    string(REGEX REPLACE "\\..*$" "" base "${name}")
    set(outputs ${out}/${base}.dsh ${out}/${base}.dso ${out}/${base}.dss ${out}/${base}.dsc
                ${out}/${base}.dsl)
    # Two runs: "/h" writes the .dsh in place of the .dso. "/e" gives
    # file:line:column: messages, "--max-errors 0" all of them at once.
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND Talvor::quillon /e --max-errors 0 /h ${D_OPTIONS} -o ${out} ${source}
      COMMAND Talvor::quillon /e --max-errors 0 /s /sc --source-listing ${D_OPTIONS} -o ${out}
              ${source}
      DEPENDS ${source} $<TARGET_FILE:Talvor::quillon>
      COMMENT "Assembling DSP program ${name}"
      VERBATIM)
    list(APPEND made ${outputs})
    list(APPEND objects ${out}/${base}.dso)
    list(APPEND symbols ${out}/${base}.dss)
    list(APPEND listings ${out}/${base}.dsl)
  endforeach()
  add_custom_target(${target}_assemble DEPENDS ${made})
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${out})
  add_dependencies(${target} ${target}_assemble)
  set_target_properties(${target} PROPERTIES
    TALVOR_DSP_OUTPUT_DIR ${out}
    TALVOR_DSP_OBJECTS "${objects}"
    TALVOR_DSP_SYMBOLS "${symbols}"
    TALVOR_DSP_LISTINGS "${listings}")
endfunction()
