# Run by cpack (CPACK_PROJECT_CONFIG_FILE) before it makes the Debian
# package: the package depends on the libraries of the programs and of the
# tools that they carry inside them and write into the work folder, read by
# one dpkg-shlibdeps, which names each library once with the highest version
# any of them needs.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work ${BRIXOLA_TOOL_DEPENDS_FOLDER})
# dpkg-shlibdeps wants to be run in a source package.
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "Source: brixola\n\nPackage: brixola\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O ${BRIXOLA_PACKAGED_BINARIES}
  WORKING_DIRECTORY ${work}
  OUTPUT_VARIABLE shlibs ERROR_VARIABLE problems RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed on the programs and their tools: ${problems}")
endif()
string(REGEX MATCH "shlibs:Depends=([^\n]*)" _ "${shlibs}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "dpkg-shlibdeps gave no dependencies for the programs and their tools: ${shlibs}")
endif()
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${CPACK_DEBIAN_PACKAGE_DEPENDS} ${CMAKE_MATCH_1})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
file(REMOVE_RECURSE ${work})
