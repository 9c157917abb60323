# talvor_add_gtest(NAME name SOURCES ... LIBS ... [NEEDS_DRIVER] [LABELS ...])
# Builds one GoogleTest executable and registers its tests with CTest.
# NEEDS_DRIVER links the fixture that starts a private talvord. Tests that
# run DSP threads carry the label "dsp", so CI runs them under ThreadSanitizer.
function(talvor_add_gtest)
  if(NOT TALVOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NEEDS_DRIVER" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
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
endfunction()

# A test executable whose tests run DSP threads.
function(talvor_add_dsp_gtest)
  talvor_add_gtest(${ARGN} LABELS dsp)
endfunction()

# talvor_install_program(target...)
# Installs programs in bin, each with a man page made from its --help.
function(talvor_install_program)
endfunction()

# talvor_install_library(target [PKGCONFIG name] [HEADERS file...])
# Installs a public shared library with its headers, pkg-config file and
# an imported target Talvor::<target> in the CMake package.
function(talvor_install_library)
endfunction()
