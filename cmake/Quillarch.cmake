# quillarch_test(<name> LABEL <folder> SOURCES <file>... LIBS <lib>...)
# Builds one GoogleTest program and registers its tests with CTest under the label of
# the folder they test ("tessaly", "platform/base"); `ctest -L` takes a pattern, so
# `ctest -L platform` runs every platform module and `ctest -L tessaly` one module.
function(quillarch_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUILLARCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUILLARCH_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/testdata"
    QUILLARCH_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
