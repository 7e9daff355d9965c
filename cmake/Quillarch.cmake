# Folders of drawings written by other programs, read by the corpus tests. The system library is required
# (scripts/setup installs Debian's librecad-data); the shared corpus is read when the folder is there.
get_filename_component(quillarch_default_corpus "${CMAKE_SOURCE_DIR}/../shared/corpus" ABSOLUTE)
set(QUILLARCH_CORPUS_DIR "${quillarch_default_corpus}" CACHE PATH
    "Shared corpus of outside DXF files; its files are read by the tests when the folder is there")
set(QUILLARCH_SYSTEM_DXF_DIR "/usr/share/librecad/library" CACHE PATH
    "DXF library of Debian's librecad-data; the tests read a fixed sample of it")

include(${CMAKE_CURRENT_LIST_DIR}/SuiteTests.cmake)

option(QUILLARCH_UNITY_TESTS "Compile each test program's sources in batches" ON)

# quillarch_test_program(<target>): the build settings of a GoogleTest program. Test code
# runs once per test: optimising GoogleTest's expanded assertions costs far more build time
# than the run saves, so it compiles unoptimised; the code under test keeps its tree's flags.
# Its sources compile in batches: GoogleTest's and Qt's headers are parsed once a batch
# instead of once a file. Every program that links GoogleTest gets these settings once all
# folders are added (quillarch_test_programs below), however it was declared.
function(quillarch_test_program name)
  get_target_property(done ${name} QUILLARCH_TEST_PROGRAM)
  if(done)
    return()
  endif()
  set_target_properties(${name} PROPERTIES QUILLARCH_TEST_PROGRAM ON)
  target_compile_options(${name} PRIVATE -O0)
  # Under AddressSanitizer each of the test code's memory accesses is checked through a call
  # rather than inline: the same checks and reports, about a quarter less compile time.
  if(QUILLARCH_SANITIZE)
    target_compile_options(${name} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
  endif()
  if(QUILLARCH_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUILLARCH_UNITY_BATCH})
  endif()
endfunction()

# quillarch_test(<name> LABEL <folder> SOURCES <file>... LIBS <lib>... [CORPUS <filter>])
# Builds one GoogleTest program and registers its tests with CTest under the label of
# the folder they test ("tessaly", "platform/base"); `ctest -L` takes a pattern, so
# `ctest -L platform` runs every platform module and `ctest -L tessaly` one module.
# CORPUS is a GoogleTest filter ("DxfRoundTrip.*:DxfJobs.*") of the tests that read the
# corpus folders: they carry the label `corpus` as well.
function(quillarch_test name)
  cmake_parse_arguments(T "" "LABEL;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  quillarch_test_program(${name})
  target_compile_definitions(${name} PRIVATE
    QUILLARCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLARCH_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/testdata"
    QUILLARCH_CORPUS_DIR="${QUILLARCH_CORPUS_DIR}"
    QUILLARCH_SYSTEM_DXF_DIR="${QUILLARCH_SYSTEM_DXF_DIR}")
  if(T_CORPUS)
    quillarch_suite_tests(${name} FILTER "${T_CORPUS}" LABELS ${T_LABEL} corpus)
    quillarch_suite_tests(${name} FILTER "-${T_CORPUS}" LABELS ${T_LABEL})
  else()
    quillarch_suite_tests(${name} LABELS ${T_LABEL})
  endif()
endfunction()

# Every library links only libraries below it: checked once every folder has been added.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quillarch_check_layers)

# The test programs declared with add_executable (sessions on an X server, programs run with a
# fixture of their own) get quillarch_test_program's settings as well.
function(quillarch_test_programs)
  quillarch_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    if(links MATCHES "(^|;)GTest::")
      quillarch_test_program(${t})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quillarch_test_programs)
