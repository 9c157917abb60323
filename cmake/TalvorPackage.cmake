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
        DESTINATION ${TALVOR_INSTALL_CMAKEDIR} COMPONENT dev)

# The kit's version for programs built against it (the installed examples'
# --version, TALVOR_KIT_VERSION).
install(FILES ${CMAKE_BINARY_DIR}/generated/talvor_version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)

# Documents: with the command-line tools, in the tools package's doc folder.
# The README for an installed kit (the one in the source tree is about building it).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README.installed.md DESTINATION ${TALVOR_INSTALL_DOCDIR}
        RENAME README.md COMPONENT tools)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${TALVOR_INSTALL_DOCDIR} COMPONENT tools
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")

# A CMake project that builds the installed examples against the installed kit.
install(FILES ${TALVOR_CMAKE_DIR}/examples/CMakeLists.txt DESTINATION ${TALVOR_INSTALL_EXAMPLESDIR}
        COMPONENT dev)
# The kit's DSP sources as examples of the language, and scope's demonstration.
install(FILES ${PROJECT_SOURCE_DIR}/acqlib/dsp/acquire.dsp ${PROJECT_SOURCE_DIR}/mathlib/dsp/calvix.dsp
              ${PROJECT_SOURCE_DIR}/monitor/stub/stub.dsp
        DESTINATION ${TALVOR_INSTALL_EXAMPLESDIR}/dsp COMPONENT tools)
if(TARGET scope AND EXISTS ${PROJECT_SOURCE_DIR}/scope/examples/demo.ini)
  install(FILES ${PROJECT_SOURCE_DIR}/scope/examples/demo.ini
          DESTINATION ${TALVOR_INSTALL_EXAMPLESDIR}/scope COMPONENT scope)
endif()

# cpack -G DEB: one package per install component, under /usr.
#   libtalvor<major>  runtime   the shared libraries
#   talvor            tools     the command-line programs, documents, examples
#   talvor-scope      scope     the scope window (brings in Qt 6)
#   libtalvor-dev     dev       headers, pkg-config and CMake files
#   python3-talvor    python    the Python package, when built
set(talvor_debian ${PROJECT_SOURCE_DIR}/packaging/debian)
set(talvor_packages runtime libtalvor${PROJECT_VERSION_MAJOR} tools talvor scope talvor-scope
                    dev libtalvor-dev python python3-talvor)
# The packages this build makes: scope only with its window (Qt), python
# only with the Python module.
set(CPACK_COMPONENTS_ALL runtime tools dev)
if(TARGET scope)
  list(APPEND CPACK_COMPONENTS_ALL scope)
endif()
if(TARGET _talvor)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(talvor_index 0)
list(LENGTH talvor_packages talvor_count)
while(talvor_index LESS talvor_count)
  list(GET talvor_packages ${talvor_index} component)
  math(EXPR talvor_index "${talvor_index} + 1")
  list(GET talvor_packages ${talvor_index} package)
  math(EXPR talvor_index "${talvor_index} + 1")
  string(TOUPPER ${component} COMPONENT)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  if(NOT component IN_LIST CPACK_COMPONENTS_ALL)
    continue()
  endif()
  # Every package carries the copyright file in its own doc folder.
  install(FILES ${talvor_debian}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endwhile()
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_SCOPE_DEPENDS runtime tools)
set(CPACK_COMPONENT_DEV_DEPENDS runtime tools)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "TALVOR kit shared libraries (board access, acquisition, math)")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "TALVOR kit programs: driver service with a board model, assembler, monitor, recorders")
set(CPACK_COMPONENT_SCOPE_DESCRIPTION "TALVOR kit scope window for the ZELKAN A/D channels (Qt 6)")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "TALVOR kit development files: headers, pkg-config and CMake package, DSP build support")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "TALVOR kit Python package")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_SCOPE_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)

# The tools package's maintainer scripts: prerm removes a service that
# hookup installed; postinst is made from the snippets in
# packaging/debian/postinst.d (none yet: then there is no postinst).
file(GLOB talvor_postinst_snippets ${talvor_debian}/postinst.d/*.sh)
list(SORT talvor_postinst_snippets)
set(talvor_tools_scripts ${talvor_debian}/prerm)
if(talvor_postinst_snippets)
  set(TALVOR_POSTINST_SNIPPETS "")
  foreach(snippet IN LISTS talvor_postinst_snippets)
    file(READ ${snippet} text)
    string(APPEND TALVOR_POSTINST_SNIPPETS "${text}\n")
  endforeach()
  configure_file(${talvor_debian}/postinst.in ${CMAKE_BINARY_DIR}/debian/postinst @ONLY)
  file(CHMOD ${CMAKE_BINARY_DIR}/debian/postinst PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND talvor_tools_scripts ${CMAKE_BINARY_DIR}/debian/postinst)
endif()
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${talvor_tools_scripts})
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_PACKAGE_NAME talvor)
set(CPACK_PACKAGE_VENDOR "TALVOR kit developers")
set(CPACK_PACKAGE_CONTACT "TALVOR kit developers <talvor@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "PC-side kit for the TALVOR DSP board and the ZELKAN A/D board, with a board model")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Runtime dependencies from what the programs and libraries link (libc,
# libstdc++, libgcc, Qt for scope), found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# The programs link the kit's libraries, which cpack stages in the runtime
# package's own folder: dpkg-shlibdeps is pointed there (the dependency on
# that package comes from the component dependencies above).
set(TALVOR_CPACK_LIBDIR ${CMAKE_INSTALL_LIBDIR})
configure_file(${TALVOR_CMAKE_DIR}/TalvorCPackOptions.cmake.in
               ${CMAKE_BINARY_DIR}/TalvorCPackOptions.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/TalvorCPackOptions.cmake)
include(CPack)
