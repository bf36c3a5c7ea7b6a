# The Flash emulator Ruffle, whose self-hosted files a preview plays its
# movies in: the npm package @ruffle-rs/ruffle at the version pinned in
# package.json, installed by `npm ci` (scripts/setup.sh).
#
# Every build needs them unless it is asked not to: a package or an
# installation without them opens its previews in a dead plug-in box.
#   BRIXOLA_RUFFLE      ON (default): the files must be there, or the
#                       configuration fails and says how to get them.
#                       OFF: a development build without them, whose
#                       previews open as files; it makes no package.
#   BRIXOLA_RUFFLE_DIR  the folder of the npm package.
#
# brixola_place_ruffle(target) puts the files beside the program at build
# time and into share/brixola/ruffle at installation: the two places where
# the preview server looks for them.

option(BRIXOLA_RUFFLE "Place the Flash emulator Ruffle beside the programs and in the package" ON)
set(BRIXOLA_RUFFLE_DIR ${PROJECT_SOURCE_DIR}/node_modules/@ruffle-rs/ruffle
    CACHE PATH "Folder of the npm package @ruffle-rs/ruffle")
# The licences that dist/copyright names for these files.
set(BRIXOLA_RUFFLE_LICENCES LICENSE_APACHE LICENSE_MIT)

set(BRIXOLA_RUFFLE_FILES "")
if(BRIXOLA_RUFFLE)
  # The loader, the cores it picks from, their WebAssembly and the licences.
  set(missing "")
  foreach(pattern ruffle.js core.ruffle.*.js *.wasm LICENSE_*)
    file(GLOB found CONFIGURE_DEPENDS ${BRIXOLA_RUFFLE_DIR}/${pattern})
    list(FILTER found EXCLUDE REGEX "\\.map$")
    if(NOT found)
      list(APPEND missing ${pattern})
    endif()
    list(APPEND BRIXOLA_RUFFLE_FILES ${found})
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR
      "Ruffle, the Flash emulator that previews play in, is missing: no ${missing} "
      "in ${BRIXOLA_RUFFLE_DIR}.\n"
      "Run `npm ci` in ${PROJECT_SOURCE_DIR} (scripts/setup.sh does), or configure with "
      "-DBRIXOLA_RUFFLE=OFF for a development build without it, whose previews open as "
      "files and which cannot be packaged.")
  endif()
  # Files that are there yet cannot be Ruffle (empty, cut short by a full
  # disk or an interrupted download, a placeholder) would pass into the
  # package and leave every preview without a player. The smallest sizes are
  # far below those of any release (a loader of hundreds of KiB, a core of
  # about a hundred, WebAssembly of megabytes), far above any stand-in.
  set(damaged "")
  foreach(file ${BRIXOLA_RUFFLE_FILES})
    get_filename_component(name ${file} NAME)
    file(SIZE ${file} size)
    if(name MATCHES "\\.js$" AND size LESS 8192)
      list(APPEND damaged "${name} holds ${size} bytes, a script of Ruffle at least 8192")
    elseif(name MATCHES "\\.wasm$")
      file(READ ${file} magic LIMIT 4 HEX)
      if(size LESS 1048576)
        list(APPEND damaged "${name} holds ${size} bytes, Ruffle's WebAssembly at least 1048576")
      elseif(NOT magic STREQUAL "0061736d")
        list(APPEND damaged "${name} is not WebAssembly (it does not begin with \\0asm)")
      endif()
    endif()
  endforeach()
  if(damaged)
    list(JOIN damaged "; " damaged)
    message(FATAL_ERROR
      "Ruffle, the Flash emulator that previews play in, is damaged in ${BRIXOLA_RUFFLE_DIR}: "
      "${damaged}.\n"
      "Run `npm ci` in ${PROJECT_SOURCE_DIR} again (scripts/setup.sh does), or configure with "
      "-DBRIXOLA_RUFFLE=OFF for a development build without it.")
  endif()
  # The package's copyright file names the licences of these files; a new
  # release of Ruffle under other terms must change it first.
  file(GLOB licences RELATIVE ${BRIXOLA_RUFFLE_DIR} ${BRIXOLA_RUFFLE_DIR}/LICENSE_*)
  list(SORT licences)
  if(NOT licences STREQUAL BRIXOLA_RUFFLE_LICENCES)
    message(FATAL_ERROR
      "Ruffle in ${BRIXOLA_RUFFLE_DIR} comes with the licence files ${licences}, but "
      "dist/copyright names ${BRIXOLA_RUFFLE_LICENCES}: bring dist/copyright and "
      "BRIXOLA_RUFFLE_LICENCES in cmake/Ruffle.cmake up to date.")
  endif()
  # The copyright line of the package's Ruffle stanza, from its own licence.
  file(STRINGS ${BRIXOLA_RUFFLE_DIR}/LICENSE_MIT copyright REGEX "^Copyright " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" BRIXOLA_RUFFLE_COPYRIGHT "${copyright}")
  file(READ ${BRIXOLA_RUFFLE_DIR}/package.json manifest)
  string(JSON BRIXOLA_RUFFLE_VERSION ERROR_VARIABLE no_version GET "${manifest}" version)
  if(no_version OR NOT BRIXOLA_RUFFLE_COPYRIGHT)
    message(FATAL_ERROR "Ruffle in ${BRIXOLA_RUFFLE_DIR} has no version in package.json "
                        "or no copyright line in LICENSE_MIT")
  endif()
  message(STATUS "Ruffle ${BRIXOLA_RUFFLE_VERSION}: ${BRIXOLA_RUFFLE_DIR}")
else()
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR
      "A build for /usr is one to install or package, and brixola is not packaged without "
      "Ruffle: run `npm ci` (scripts/setup.sh) and leave BRIXOLA_RUFFLE on.")
  endif()
  # cpack installs too, so this stops a package as well.
  install(CODE "message(FATAL_ERROR \"This build was configured with -DBRIXOLA_RUFFLE=OFF: \"
                \"brixola is not installed or packaged without Ruffle.\")")
  message(WARNING
    "Ruffle left out (-DBRIXOLA_RUFFLE=OFF): previews open as files instead of playing "
    "in the browser, and this build cannot be packaged or installed. Run `npm ci` "
    "(scripts/setup.sh) and configure with -DBRIXOLA_RUFFLE=ON for a complete build.")
endif()

function(brixola_place_ruffle target)
  if(NOT BRIXOLA_RUFFLE)
    return()
  endif()
  add_custom_target(${target}_ruffle
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/ruffle
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${BRIXOLA_RUFFLE_FILES}
            $<TARGET_FILE_DIR:${target}>/ruffle
    COMMENT "Placing Ruffle beside ${target}"
    VERBATIM)
  add_dependencies(${target} ${target}_ruffle)
  include(GNUInstallDirs)
  get_property(done GLOBAL PROPERTY BRIXOLA_RUFFLE_INSTALLED)
  if(NOT done)
    install(FILES ${BRIXOLA_RUFFLE_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/brixola/ruffle)
    set_property(GLOBAL PROPERTY BRIXOLA_RUFFLE_INSTALLED TRUE)
  endif()
endfunction()
