# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh).
# Its dependencies are read from the installed programs by dpkg-shlibdeps,
# and from the tools that travel inside them (cmake/PackageToolDepends.cmake),
# which dpkg-shlibdeps cannot see there.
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "brixola maintainers <maintainers@brixola.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's font, Qt's own translations (the standard dialogs in
# Japanese), and what opens a preview in the browser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")

file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/BrixolaPackageTools.cmake CONTENT
"set(BRIXOLA_EMBEDDED_TOOLS \"$<TARGET_FILE:nubra>;$<TARGET_FILE:vexmo>;$<TARGET_FILE:pelloc>\")
set(BRIXOLA_TOOL_DEPENDS_FOLDER \"${CMAKE_BINARY_DIR}/_CPack_Packages/tool-depends\")
include(\"${CMAKE_CURRENT_LIST_DIR}/PackageToolDepends.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/BrixolaPackageTools.cmake)
include(CPack)
