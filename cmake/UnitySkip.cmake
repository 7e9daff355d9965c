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
  r2v/database/database.cpp
  r2v/database/database_check.cpp
  r2v/database/database_passes.cpp
  r2v/database/float_geometry.cpp
  r2v/desegment/arc_desegmentation.cpp
  r2v/desegment/arrowheads.cpp
  r2v/desegment/cad_desegmentation.cpp
  r2v/desegment/locational_tree.cpp
  r2v/desegment/map_desegmentation.cpp
  r2v/finish/angle_snap.cpp
  r2v/finish/line_styles.cpp
  r2v/finish/owner_cleanup.cpp
  r2v/finish/promotion.cpp
  r2v/jobs/cad_parameters.cpp
  r2v/jobs/cad_raster_conversion.cpp
  r2v/jobs/map_job.cpp
  r2v/jobs/map_parameters.cpp
  r2v/jobs/recognition_parameters.cpp
  r2v/junctions/junction_rules.cpp
  r2v/junctions/junctions.cpp
  r2v/objects/distance_transform.cpp
  r2v/objects/frames.cpp
  r2v/objects/link_analysis.cpp
  r2v/objects/object_search.cpp
  r2v/objects/run_buffers.cpp
  r2v/objects/tracing.cpp
  r2v/text/character_grouping.cpp
  r2v/text/decimal_points.cpp
  r2v/text/letter_case.cpp
  r2v/vectorise/map_composition.cpp
  r2v/vectorise/map_curve_merging.cpp
  r2v/vectorise/map_linking.cpp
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
