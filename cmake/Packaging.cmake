# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh).
# Its dependencies are read by one run of dpkg-shlibdeps over the installed
# programs and the tools that travel inside them, which it could not see
# there (cmake/PackageToolDepends.cmake), so that each library is named once.
set(BRIXOLA_MAINTAINER "brixola maintainers <maintainers@users.noreply.c-seed-e0ac4736.example>")

# Debian's documents of the package: the copyright file, in its
# machine-readable format, with the project's licence (from LICENSE) and
# the licences of the Ruffle files it ships (cmake/Ruffle.cmake), and the
# changelog of a native package.
include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/brixola)
if(BRIXOLA_RUFFLE)
  # The licence's text below its copyright line, as a stanza's indented lines.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence)
  list(FILTER licence EXCLUDE REGEX "^(MIT License|Copyright .*)$")
  set(BRIXOLA_MIT_TEXT "")
  set(text_began FALSE)
  foreach(line IN LISTS licence)
    if(line STREQUAL "" AND NOT text_began)
      continue()
    endif()
    set(text_began TRUE)
    if(line STREQUAL "")
      string(APPEND BRIXOLA_MIT_TEXT " .\n")
    else()
      string(APPEND BRIXOLA_MIT_TEXT " ${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" BRIXOLA_MIT_TEXT "${BRIXOLA_MIT_TEXT}")
  configure_file(${PROJECT_SOURCE_DIR}/dist/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/doc/copyright DESTINATION ${doc_dir})
endif()
# The changelog's latest entry is the version packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/dist/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^brixola \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "dist/changelog begins with \"${latest}\": add an entry for version "
                      "${PROJECT_VERSION} at its top")
endif()
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/dist/changelog ${CMAKE_BINARY_DIR}/doc/changelog
  COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${doc_dir})
# What lintian is told to accept, each with the reason.
install(FILES ${PROJECT_SOURCE_DIR}/dist/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME brixola)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brixola)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "brixola maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn comic frames into a comic for web browsers and mobile viewers")
set(CPACK_PACKAGE_DESCRIPTION "brixola builds a comic from one PNG picture per frame: pages with Flash movies
that a browser plays through the emulator Ruffle, and data for mobile comic
viewers. brixola is the window, and brixola-cli does the same in a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BRIXOLA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The window's font, Qt's own translations (the standard dialogs in
# Japanese), and what opens a preview in the browser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

set(packaged_programs "$<TARGET_FILE:brixola-cli>;")
if(TARGET brixola)
  string(APPEND packaged_programs "$<TARGET_FILE:brixola>;")
endif()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/BrixolaPackageTools.cmake CONTENT
"set(BRIXOLA_RUFFLE_PACKAGED ${BRIXOLA_RUFFLE})
if(NOT BRIXOLA_RUFFLE_PACKAGED)
  message(FATAL_ERROR \"This build was configured with -DBRIXOLA_RUFFLE=OFF, and brixola is not packaged without Ruffle: run npm ci (scripts/setup.sh) and configure with -DBRIXOLA_RUFFLE=ON.\")
endif()
set(BRIXOLA_PACKAGED_BINARIES \"${packaged_programs}$<TARGET_FILE:nubra>;$<TARGET_FILE:vexmo>;$<TARGET_FILE:pelloc>\")
set(BRIXOLA_TOOL_DEPENDS_FOLDER \"${CMAKE_BINARY_DIR}/_CPack_Packages/tool-depends\")
include(\"${CMAKE_CURRENT_LIST_DIR}/PackageToolDepends.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/BrixolaPackageTools.cmake)
include(CPack)
