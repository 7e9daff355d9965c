# cmake --install: the programs into bin/, their data into share/quillarch (the program
# folder a program finds at ../share/quillarch beside its own), and the main program's
# desktop entry. Included at the end of the top folder, when every program is defined.
# Each program and library is installed when the tree has built it (OPTIONAL), so a tree
# that built only the batch converter (scripts/run --sample) installs that.
include(GNUInstallDirs)
foreach(program quillarc plenmarch mevrand)
  if(TARGET ${program})
    install(TARGETS ${program} OPTIONAL RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The macro expression engine, the drawing-exchange engine, the drawing model library and
# the CAD maker's conversion interface are shared libraries of their own; the programs find
# them in the prefix's library folder.
foreach(library orbcalc tessaly ombrel ombrant)
  if(TARGET quillarc AND TARGET ${library})
    install(TARGETS ${library} OPTIONAL LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()
# The conversion interface finds the drawing model library beside itself.
if(TARGET ombrant)
  set_target_properties(ombrant PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
foreach(program quillarc plenmarch)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
endforeach()
# In-process components are loaded from the program's own folder.
if(TARGET tiffhold)
  install(TARGETS tiffhold OPTIONAL LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET pravlet)
  install(TARGETS pravlet OPTIONAL LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The outside OCR engine is loaded from the program's own folder when it is there.
if(TARGET ocrsys)
  install(TARGETS ocrsys OPTIONAL LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quillarch
        PATTERN README.md EXCLUDE PATTERN quillarc.desktop EXCLUDE)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/quillarch/defaults)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quillarc.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# `cmake --build <tree> --target programs` builds what the install rules take and nothing
# else: the programs and the libraries and components they load, without tests.
add_custom_target(programs)
foreach(target quillarc plenmarch mevrand orbcalc tessaly ombrel ombrant tiffhold pravlet ocrsys)
  if(TARGET ${target})
    add_dependencies(programs ${target})
  endif()
endforeach()
