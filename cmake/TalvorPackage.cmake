# What an install carries besides the components' own programs and
# libraries: the CMake package for every library registered through
# talvor_install_library, the documents, and the Debian package settings.
# Included once, after every component.

get_property(talvor_libraries GLOBAL PROPERTY TALVOR_INSTALLED_LIBRARIES)

# The CMake package: one imported target Talvor::<name> per library. Written
# here rather than exported from the build targets, because each library is
# self-contained (its pieces are linked in) and users need only the library
# file and the installed headers.
file(RELATIVE_PATH talvor_up /root/${TALVOR_INSTALL_CMAKEDIR} /root)
string(REGEX REPLACE "/$" "" talvor_up "${talvor_up}")
set(talvor_targets_text "# Imported targets of the installed TALVOR kit libraries.\n")
string(APPEND talvor_targets_text
  "get_filename_component(_talvor_prefix \"\${CMAKE_CURRENT_LIST_DIR}/${talvor_up}\" ABSOLUTE)\n"
  "set(Talvor_LIBRARIES)\n")
foreach(library IN LISTS talvor_libraries)
  string(APPEND talvor_targets_text
    "if(NOT TARGET Talvor::${library})\n"
    "  add_library(Talvor::${library} SHARED IMPORTED)\n"
    "  set_target_properties(Talvor::${library} PROPERTIES\n"
    "    IMPORTED_LOCATION \"\${_talvor_prefix}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:${library}>\"\n"
    "    IMPORTED_SONAME \"$<TARGET_SONAME_FILE_NAME:${library}>\"\n"
    "    INTERFACE_INCLUDE_DIRECTORIES \"\${_talvor_prefix}/${CMAKE_INSTALL_INCLUDEDIR}\")\n"
    "endif()\n"
    "list(APPEND Talvor_LIBRARIES Talvor::${library})\n")
endforeach()
# The assembler, for talvor_add_dsp_program (TalvorDspProgram.cmake).
if(TARGET quillon)
  string(APPEND talvor_targets_text
    "if(NOT TARGET Talvor::quillon)\n"
    "  add_executable(Talvor::quillon IMPORTED)\n"
    "  set_target_properties(Talvor::quillon PROPERTIES\n"
    "    IMPORTED_LOCATION \"\${_talvor_prefix}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:quillon>\")\n"
    "endif()\n")
endif()
string(APPEND talvor_targets_text "unset(_talvor_prefix)\n")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/cmake/TalvorTargets.cmake CONTENT "${talvor_targets_text}")

include(CMakePackageConfigHelpers)
configure_file(${TALVOR_CMAKE_DIR}/TalvorConfig.cmake.in ${CMAKE_BINARY_DIR}/cmake/TalvorConfig.cmake
               @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/TalvorConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/TalvorConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/TalvorConfigVersion.cmake
              ${CMAKE_BINARY_DIR}/cmake/TalvorTargets.cmake
              ${TALVOR_CMAKE_DIR}/TalvorDspProgram.cmake
        DESTINATION ${TALVOR_INSTALL_CMAKEDIR})

# Documents.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${TALVOR_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${TALVOR_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md")

# A CMake project that builds the installed examples against the installed kit.
install(FILES ${TALVOR_CMAKE_DIR}/examples/CMakeLists.txt DESTINATION ${TALVOR_INSTALL_EXAMPLESDIR})

# cpack -G DEB: the whole kit in one package under /usr.
set(CPACK_PACKAGE_NAME talvor)
set(CPACK_PACKAGE_VENDOR "TALVOR kit developers")
set(CPACK_PACKAGE_CONTACT "TALVOR kit developers <talvor@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "PC-side kit for the TALVOR DSP board and the ZELKAN A/D board, with a board model")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Runtime dependencies from what the programs and libraries link (libc,
# libstdc++, libgcc), found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
