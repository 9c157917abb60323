# talvor_add_gtest(NAME name SOURCES ... LIBS ... [NEEDS_DRIVER [BOTH_CHANNELS]] [LABELS ...])
# Builds one GoogleTest executable and registers its tests with CTest.
# NEEDS_DRIVER links the fixture that starts a private talvord. Tests that
# run DSP threads carry the label "dsp", so CI runs them under ThreadSanitizer.
# BOTH_CHANNELS registers the tests a second time, named "socket:...", with
# TALVOR_CHANNEL=socket, so they pass over the socket path as well as over
# shared memory (the default).
function(talvor_add_gtest)
  if(NOT TALVOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NEEDS_DRIVER;BOTH_CHANNELS" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  if(T_NEEDS_DRIVER)
    target_link_libraries(${T_NAME} PRIVATE talvor_testsupport)
    add_dependencies(${T_NAME} talvord)
  endif()
  include(GoogleTest)
  if(T_LABELS)
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
  endif()
  if(T_BOTH_CHANNELS)
    set(socket_labels)
    if(T_LABELS)
      set(socket_labels LABELS "${T_LABELS}")
    endif()
    gtest_discover_tests(${T_NAME} TEST_PREFIX "socket:" DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120 ENVIRONMENT TALVOR_CHANNEL=socket ${socket_labels})
  endif()
endfunction()

# A test executable whose tests run DSP threads.
function(talvor_add_dsp_gtest)
  talvor_add_gtest(${ARGN} LABELS dsp)
endfunction()

# Where an install puts things. Programs find the kit's shared libraries
# beside them (bin/../lib), so an installed tree can be moved or unpacked
# anywhere, e.g. from the Debian package with dpkg -x.
include(GNUInstallDirs)
set(TALVOR_INSTALL_EXAMPLESDIR ${CMAKE_INSTALL_DATADIR}/talvor/examples)
set(TALVOR_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/talvor)
set(TALVOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Talvor)
set(TALVOR_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(NOT DEFINED CMAKE_INSTALL_RPATH)
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()
set(TALVOR_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# The kit's version for the programs' --version: link talvor_version and
# include "talvor_version.h".
configure_file(${TALVOR_CMAKE_DIR}/version/talvor_version.h.in
               ${CMAKE_BINARY_DIR}/generated/talvor_version.h @ONLY)
add_library(talvor_version INTERFACE)
target_include_directories(talvor_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

# Man pages are made at build time from each program's --help, so they say
# what the program says. Without help2man the build goes on without them.
find_program(TALVOR_HELP2MAN help2man)
option(TALVOR_MAN_PAGES "Make a man page for each program from its --help (needs help2man)" ON)
if(TALVOR_MAN_PAGES AND NOT TALVOR_HELP2MAN)
  message(WARNING "help2man not found: no man pages in this build (scripts/install-deps.sh installs it)")
endif()

# Install components, one Debian package each (see TalvorPackage.cmake):
# runtime (the shared libraries), tools (the command-line programs, their
# pages, documents and examples), scope (the Qt window), dev (headers,
# pkg-config and CMake files), python (the Python package). Whatever names
# no component is a tool.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME tools)

# talvor_install_program(target...)
# Installs programs in bin, each with a man page made from its --help, and
# gives each talvor_version.h for its --version. The
# program's --help must exit 0 without a board or a service. A target
# property TALVOR_SUMMARY, when set, is the one-line description in the
# page's NAME section; TALVOR_COMPONENT the install component (default
# tools; scope, the one program that needs Qt, has its own).
function(talvor_install_program)
  foreach(target IN LISTS ARGN)
    # Once per program, whoever asks first.
    get_target_property(done ${target} TALVOR_INSTALLED)
    if(done)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES TALVOR_INSTALLED ON)
    # Every program answers --version (talvor_version.h).
    target_link_libraries(${target} PRIVATE talvor_version)
    get_target_property(component ${target} TALVOR_COMPONENT)
    if(NOT component)
      set(component tools)
      if(target STREQUAL "scope")
        set(component scope)
      endif()
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    set_property(GLOBAL APPEND PROPERTY TALVOR_INSTALLED_PROGRAMS ${target})
    if(NOT TALVOR_MAN_PAGES OR NOT TALVOR_HELP2MAN)
      continue()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/man1/${target}.1.gz)
    # cmake/man/<program>.h2m adds what --help does not say: the NAME
    # line, commands, settings, environment, files, examples, SEE ALSO.
    set(include_file ${TALVOR_CMAKE_DIR}/man/${target}.h2m)
    if(NOT EXISTS ${include_file})
      set(include_file ${TALVOR_CMAKE_DIR}/man/common.h2m)
    endif()
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${TALVOR_HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}>
              -DNAME=${target} -DVERSION=${PROJECT_VERSION}
              "-DSUMMARY=$<TARGET_PROPERTY:${target},TALVOR_SUMMARY>" -DOUTPUT=${page}
              -DINCLUDE=${include_file} -DCOMMON=${TALVOR_CMAKE_DIR}/man/common.h2m
              -P ${TALVOR_CMAKE_DIR}/talvor_man_page.cmake
      DEPENDS ${target} ${TALVOR_CMAKE_DIR}/talvor_man_page.cmake ${include_file}
              ${TALVOR_CMAKE_DIR}/man/common.h2m
      COMMENT "Man page for ${target}"
      VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
endfunction()

# talvor_install_library(target [PKGCONFIG name] [HEADERS file...] [DESCRIPTION text])
# Installs a public shared library in lib with a versioned SONAME, its
# headers in include, a pkg-config file <name>.pc, and an imported target
# Talvor::<target> in the CMake package (find_package(Talvor)). The
# library's users need only the installed headers and the library itself:
# everything it is made of is linked into it.
function(talvor_install_library target)
  cmake_parse_arguments(L "" "PKGCONFIG;DESCRIPTION" "HEADERS" ${ARGN})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "talvor_install_library(${target}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(done ${target} TALVOR_INSTALLED)
  if(done)
    return()
  endif()
  set_target_properties(${target} PROPERTIES TALVOR_INSTALLED ON)
  if(NOT L_DESCRIPTION)
    set(L_DESCRIPTION "TALVOR kit library ${target}")
  endif()
  set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                                             SOVERSION ${PROJECT_VERSION_MAJOR})
  install(TARGETS ${target}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  if(L_HEADERS)
    install(FILES ${L_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
  endif()
  if(L_PKGCONFIG)
    # Relative to the .pc file, so the installed tree can move.
    file(RELATIVE_PATH up /root/${TALVOR_INSTALL_PKGCONFIGDIR} /root)
    string(REGEX REPLACE "/$" "" up "${up}")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/pkgconfig/${L_PKGCONFIG}.pc CONTENT
"prefix=\${pcfiledir}/${up}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: ${L_PKGCONFIG}
Description: ${L_DESCRIPTION}
Version: ${PROJECT_VERSION}
Libs: -L\${libdir} -l$<TARGET_FILE_BASE_NAME:${target}>
Cflags: -I\${includedir}
")
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${L_PKGCONFIG}.pc
            DESTINATION ${TALVOR_INSTALL_PKGCONFIGDIR} COMPONENT dev)
  endif()
  set_property(GLOBAL APPEND PROPERTY TALVOR_INSTALLED_LIBRARIES ${target})
endfunction()

# talvor_add_dsp_image(OUTPUT inc SOURCE dsp CHECK script COMMENT text [ARGS -Dname=value...])
# Assembles a DSP program at build time with quillon and writes the words
# the library or program compiles in; CHECK is a script (using
# cmake/AssembleDspImage.cmake) that fails the build unless the image has
# the layout its host code relies on.
function(talvor_add_dsp_image)
  cmake_parse_arguments(I "" "OUTPUT;SOURCE;CHECK;COMMENT" "ARGS" ${ARGN})
  get_filename_component(output_dir ${I_OUTPUT} DIRECTORY)
  get_filename_component(base ${I_SOURCE} NAME_WE)
  add_custom_command(
    OUTPUT ${I_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DQUILLON=$<TARGET_FILE:quillon> -DSOURCE=${I_SOURCE}
            -DWORK=${output_dir}/${base} -DOUTPUT=${I_OUTPUT}
            -DHELPERS=${PROJECT_SOURCE_DIR}/cmake/AssembleDspImage.cmake ${I_ARGS}
            -P ${I_CHECK}
    DEPENDS quillon ${I_SOURCE} ${I_CHECK} ${PROJECT_SOURCE_DIR}/cmake/AssembleDspImage.cmake
    COMMENT "${I_COMMENT}")
endfunction()
