# Run by cpack (CPACK_PROJECT_CONFIG_FILE) before it makes the Debian
# package: adds the libraries of the tools that the programs carry inside
# them and write into the work folder to the package's dependencies.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work ${BRIXOLA_TOOL_DEPENDS_FOLDER})
# dpkg-shlibdeps wants to be run in a source package.
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "Source: brixola\n\nPackage: brixola\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O ${BRIXOLA_EMBEDDED_TOOLS}
  WORKING_DIRECTORY ${work}
  OUTPUT_VARIABLE shlibs ERROR_VARIABLE problems RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on the embedded tools: ${problems}")
endif()
string(REGEX MATCH "shlibs:Depends=([^\n]*)" _ "${shlibs}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "dpkg-shlibdeps gave no dependencies for the embedded tools: ${shlibs}")
endif()
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${CPACK_DEBIAN_PACKAGE_DEPENDS} ${CMAKE_MATCH_1})
file(REMOVE_RECURSE ${work})
