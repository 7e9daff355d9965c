# Sources the batched build compiles on their own (see QUILLARCH_UNITY_LIBS): each
# defines a file-local name that another source of its target defines too, or leaves a
# declaration visible that would change what a later source of its batch means.
# Paths from the source root.
set(quillarch_unity_skip
  ombrel/src/device/textclip.cpp
  ombrel/src/entities/pointer.cpp
  orbcalc/src/executor.cpp
  platform/ocrsys/src/symbols.cpp
  platform/rastkit/io/src/cals_format.cpp
  platform/rastkit/io/src/pcx_format.cpp
  platform/rastkit/io/src/tiff_format.cpp
  platform/rastkit/src/circlerecog.cpp
  platform/rastkit/src/crossings.cpp
  platform/rastkit/src/label.cpp
  platform/ui/src/filedialog.cpp
  platform/ui/src/msgbox.cpp
  pravlet/src/exports.cpp
  pravlet/src/hatch.cpp
  pravlet/src/quickread.cpp
  quillarc/app/dialogs/src/dlgcnv.cpp
  quillarc/app/dialogs/src/dlglinetype.cpp
  quillarc/app/dialogs/src/dlgpage.cpp
  quillarc/app/document/src/doccommands.cpp
  quillarc/app/document/src/docfiles.cpp
  quillarc/app/document/src/docsave.cpp
  quillarc/app/frame/src/appfiles.cpp
  quillarc/app/undo/src/undoraster.cpp
  quillarc/app/view/src/view.cpp
  quillarc/commands/src/adddxf.cpp
  quillarc/commands/src/dimension.cpp
  quillarc/commands/src/ellipses.cpp
  quillarc/commands/src/guidedialogs.cpp
  quillarc/commands/src/textrecog.cpp
  quillarc/figures/ops/looptrace.cpp
  quillarc/shell/src/feedback.cpp
  quillarc/shell/src/pens.cpp
  quillarc/solvers/arcchain.cpp
  quillarc/solvers/construct.cpp
  quillarc/solvers/crossings.cpp
  quillarc/solvers/eeintersect.cpp
  quillarc/solvers/intersect.cpp
  quillarc/solvers/tangent.cpp
  quillarc/ui/src/toolbar.cpp
  r2v/cadparam.cpp
  r2v/mapparam.cpp
  r2v/r2vsnap.cpp
  r2v/rastmap.cpp
  r2v/textcase.cpp
  r2v/textgroup.cpp
  r2v/textpoints.cpp
  r2v/vranalyz.cpp
  r2v/vrarrow.cpp
  r2v/vrcadds.cpp
  r2v/vrcadr2v.cpp
  r2v/vrdbcheck.cpp
  r2v/vrdbpass.cpp
  r2v/vrdbutil.cpp
  r2v/vrdesarc.cpp
  r2v/vrdstran.cpp
  r2v/vrfgeom.cpp
  r2v/vrfilhol.cpp
  r2v/vrframcr.cpp
  r2v/vrjunc.cpp
  r2v/vrjuncrule.cpp
  r2v/vrlcread.cpp
  r2v/vrlinestyle.cpp
  r2v/vrmapcomp.cpp
  r2v/vrmapds.cpp
  r2v/vrmaplink.cpp
  r2v/vrmapvtr.cpp
  r2v/vrobjsch.cpp
  r2v/vrparam.cpp
  r2v/vrpromote.cpp
  r2v/vrraster.cpp
  r2v/vrtracer.cpp
  raster/reditconvert.cpp
  raster/reditdraw.cpp
  raster/reditfiles.cpp
  raster/reditmeasure.cpp
  raster/reditshapepick.cpp
  raster/redittextpick.cpp
  raster/redittransform.cpp
  raster/reditwarp.cpp
  raster/reditwhole.cpp
  tessaly/convert/builders.cpp
  tessaly/convert/explode_hatch.cpp
  tessaly/convert/explode_solid.cpp
  tessaly/convert/explode_tolerance.cpp
  tessaly/convert/paper_space.cpp
  tessaly/convert/placement.cpp
  tessaly/convert/single_figures.cpp
  tessaly/db/queries.cpp
  tessaly/dimension/dim_angular.cpp
  tessaly/dimension/dim_elements.cpp
  tessaly/dimension/dim_geometry.cpp
  tessaly/dimension/dim_linear.cpp
  tessaly/dimension/dimstyle_override.cpp
  tessaly/dxf/reader.cpp
  tessaly/dxf/version.cpp
  tessaly/repair/defaults.cpp
  tessaly/repair/entity_structures.cpp
  tessaly/repair/handles.cpp
  tessaly/repair/sweep.cpp
)

# Marks them in every folder of the tree: a source file's properties belong to the folder
# whose target holds it.
function(quillarch_unity_skip_all dir)
  foreach(file IN LISTS quillarch_unity_skip)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} DIRECTORY ${dir}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    quillarch_unity_skip_all(${sub})
  endforeach()
endfunction()
