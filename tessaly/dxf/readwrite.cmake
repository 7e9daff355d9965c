# The DXF reader and writer: structure tracking, reading, components from
# groups, version detection, writing. Included by the module's CMakeLists.txt.
target_sources(tessaly_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/structure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/build_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entity_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dwg_bridge.cpp)

quillarch_test(tessaly_dxf_tests
  LABEL tessaly
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/dxf_reader_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/dxf_roundtrip_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/dxf_structure_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/dxf_components_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/dxf_version_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/dxf_writer_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/dxf_job_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/dwg_bridge_test.cpp
  LIBS tessaly_core qbase_testing
  CORPUS "DxfReaderCorpus.*:DxfRoundTrip.*:DxfJobs.*:ComponentsFromGroups.TheWholeSlotIsBuiltAfterARead")
target_include_directories(tessaly_dxf_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(tessaly_dxf_tests PRIVATE
  DWG_STANDIN="${CMAKE_CURRENT_SOURCE_DIR}/tests/dwg/converter_standin.sh")
