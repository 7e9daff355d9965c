# quillarch_suite_tests(<target> [FILTER <gtest filter>] [TEST_LIST <var>] [LABELS <label>...]
#                       [ENVIRONMENT <VAR=value>...] [FIXTURES_REQUIRED <fixture>])
# Registers a GoogleTest program's tests with CTest one suite per CTest test, named
# "<target>/<suite>": each process start under the sanitizers costs a third of a second,
# which over one process per test case was a tenth of the suite's time. The program lists
# its tests once it is linked (a build step, run in parallel with the rest of the build);
# each CTest test runs its suite's cases by name, so FILTER (a GoogleTest filter) keeps
# exactly the cases it selects. TEST_LIST names a variable that holds the test names once
# CTest has read them, for properties set by scripts of their own.
# A suite passes when its program ends with success; its skipped cases show in its output.
function(quillarch_suite_tests target)
  cmake_parse_arguments(S "" "FILTER;TEST_LIST;FIXTURES_REQUIRED" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT S_TEST_LIST)
    set(S_TEST_LIST ${target}_TESTS)
  endif()
  # One program may be registered twice with different filters (the corpus part apart).
  get_property(count TARGET ${target} PROPERTY QUILLARCH_SUITE_LISTS)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY QUILLARCH_SUITE_LISTS ${count})

  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${count}.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
            -D "EXE=$<TARGET_FILE:${target}>"
            -D "PREFIX=${target}"
            -D "FILTER=${S_FILTER}"
            -D "LIST_VAR=${S_TEST_LIST}"
            -D "OUT=${ctest_file}"
            -P "${QUILLARCH_SUITE_SCRIPT}"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)

  # Written out as CTest reads it: each value a bracket argument, so lists stay whole.
  set(prop_text " WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]")
  if(S_LABELS)
    string(APPEND prop_text " LABELS [==[${S_LABELS}]==]")
  endif()
  list(APPEND S_ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  list(REMOVE_DUPLICATES S_ENVIRONMENT)
  string(APPEND prop_text " ENVIRONMENT [==[${S_ENVIRONMENT}]==]")
  # The sanitizer runtime's record of the thread-local blocks of libraries loaded at run
  # time (the raster kit's message in the TIFF page selector) can go stale under this glibc,
  # and the leak check at exit then dies reading it ("Tracer caught signal 11") after every
  # case passed. Added to whatever options the caller gives.
  if(QUILLARCH_SANITIZE)
    string(APPEND prop_text " ENVIRONMENT_MODIFICATION [==[ASAN_OPTIONS=string_append::intercept_tls_get_addr=0]==]")
  endif()
  if(S_FIXTURES_REQUIRED)
    string(APPEND prop_text " FIXTURES_REQUIRED [==[${S_FIXTURES_REQUIRED}]==]")
  endif()

  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_${count}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${ctest_file}]==])\n"
    "  include([==[${ctest_file}]==])\n"
    "  if(${S_TEST_LIST})\n"
    "    set_tests_properties(\${${S_TEST_LIST}} PROPERTIES${prop_text})\n"
    "  endif()\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

set(QUILLARCH_SUITE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/SuiteTestsAdd.cmake")
