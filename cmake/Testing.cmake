include(GoogleTest)

# brixola_add_test(name SOURCES a.cpp b.cpp [LIBS lib...] [LABELS l...] [ENV VAR=value...])
# One GoogleTest executable, its cases registered with CTest one by one. Every
# case carries the name of the folder it is declared in (tests/swf: "swf") as
# a label besides the LABELS given, so `ctest -L swf` runs that folder's tests.
function(brixola_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} testsupport GTest::gtest_main)
  brixola_warnings(${name})
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0" "UBSAN_OPTIONS=print_stacktrace=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
      ${T_ENV})
  # The variables are set by `cmake -E env` in front of the test (later ones
  # win): gtest_discover_tests flattens its PROPERTIES into one list, so an
  # ENVIRONMENT property would keep only its first entry.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60)
  # The labels for the same reason: a second label would be taken for the name
  # of a property. This script runs after the discovered cases are declared,
  # which leave their names in ${name}_TESTS.
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(labels ${folder} ${T_LABELS})
  list(REMOVE_DUPLICATES labels)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${script}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
