# Tessaly's layers, lowest first. A file may include headers of its own layer and of the
# layers below it, never of a layer above: the reader does not know the repair, the repair
# does not know the conversion, and the jobs of engine/ sit on top of everything. Steps a
# lower layer must run from a higher one go through a table the higher layer fills in
# (base/job_steps.h, repair/steps.h).
#
#   cmake -DROOT=<tessaly folder> -P layers.cmake
#
# fails naming each include that runs upward, and each folder that has no layer.
set(tessaly_layers
  "base"             # memory and arenas, status, settings, log, the step table
  "db"               # the drawing database and its value types
  "dxf"              # reading and writing DXF text
  "repair dimension" # the repair passes and the dimension facts they share with the conversion
  "explode"          # the explosion steps' table and the insert explosions
  "convert"          # the conversion steps
  "engine"           # the jobs
  "mevrand")         # the converter program over the jobs

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "layers.cmake needs -DROOT=<tessaly folder>")
endif()

set(rank 0)
foreach(layer IN LISTS tessaly_layers)
  separate_arguments(layer_folders UNIX_COMMAND "${layer}")
  foreach(folder IN LISTS layer_folders)
    set(rank_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(problems "")
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${ROOT}/${folder} OR folder STREQUAL "tests" OR folder STREQUAL "include")
    continue()
  endif()
  if(NOT DEFINED rank_${folder})
    string(APPEND problems "  ${folder}/ has no layer\n")
    continue()
  endif()
  file(GLOB sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include \"[A-Za-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([A-Za-z0-9_]+)/.*" "\\1" target "${line}")
      if(DEFINED rank_${target} AND rank_${target} GREATER rank_${folder})
        file(RELATIVE_PATH name ${ROOT} ${source})
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
        string(APPEND problems "  ${name} includes ${header}, a header of a higher layer\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Tessaly's layers are broken:\n${problems}")
endif()
message(STATUS "Tessaly's layers hold")
