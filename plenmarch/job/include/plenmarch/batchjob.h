// The conversion of one raster file with one settings record: its pages are loaded as
// raster layers, the edits the record switches on are applied (skew correction, speckle
// removal, rotation, resolution change, in that order, each to every layer), the
// corrected raster is written into the output folder under the input's name and
// extension, and with vectorisation the layers become figures written as DXF or DWG
// through the converter program.
//
// Nothing is written half: every target goes to an exclusive temporary file in the
// output folder and is renamed over the target only when complete, so a failed file
// leaves the old target as it was and no temporary behind.
#pragma once

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "figures/figgroup.h"
#include "figures/rasterlayer.h"
#include "geometry/points.h"
#include "plenmarch/batchsettings.h"

namespace plenmarch {

// The raster kit's format code of a file extension ("." included, any case); 10 (TIFF)
// for an extension the kit does not know.
int RasterFormatOfExtension(const std::string& extension);
bool IsTiffExtension(const std::string& extension);
// The vector file extension of an output type: ".dxf", ".dwg", ".dxf", ".dwg", ".piw".
std::string VectorExtension(int outputType);
// Removes from an output folder every temporary a conversion makes there (its own hidden
// files and the temporaries of their replaces), whatever their age. Only for a folder no
// other conversion writes into now: the caller knows that no other run lives there.
void RemoveConversionTemporaries(const std::string& folder);

// The steps of a file's conversion, each advancing the run state's steps done by one, in
// the order they run: load, deskew, speckle removal, rotation, resolution change, the
// raster's save, with VECT the vectorisation, and the end. The progress total counts
// them all with VECT; without it the end is left out, so the bar is full once the raster
// is saved (seven steps against six).
struct JobStepInfo {
  const char* name;
  bool vectorOnly;  // runs only with VECT
  bool inTotalWithoutVect;
};
extern const JobStepInfo kJobSteps[8];
// The progress total of one file: 8 with vectorisation, else 6.
int ProgressTotal(bool vectorise);

// Why the file at path cannot be read as a raster, in a few words for the message that
// says so: missing, a folder, not readable, empty, a colour or grey page, another kind
// of picture (PNG, JPEG, GIF, BMP, PDF), a TIFF that ends early, or no raster at all.
std::string ReadFailureReason(const std::string& path);
// Why a path that exists is no regular file (a folder, a FIFO, a device, a socket), in a
// few words; empty for a regular file or a missing one. Such a path is never opened.
std::string NotRegularFileReason(const std::string& path);
// Why page (from 0) of a TIFF is no bilevel page (colour, palette or grey), in a few words;
// empty for a bilevel page or one that does not read.
std::string TiffPageColourReason(const std::string& path, int page);
// The orientation tag of a TIFF's page (from 0) when it says the page is stored otherwise
// than top row first, left column first (2 to 8); 0 without one or with 1.
int TiffPageOrientation(const std::string& path, int page);

class CBatchJob {
 public:
  CBatchJob();
  virtual ~CBatchJob();
  CBatchJob(const CBatchJob&) = delete;
  CBatchJob& operator=(const CBatchJob&) = delete;

  // Converts one file; 1 when its raster (and, with VECT, its vector file) was written,
  // 0 when it failed or was aborted. Each problem is shown as a message.
  int ConvertFile(const std::string& input, const std::string& outputFolder, CBatchSettings settings);

  // The horizontal resolution while a layer is loaded; false otherwise. The program's
  // GetJobResolution answers with it through the document queries.
  bool GetResolution(double* dpi) const;
  // The current layer and its colour; -1 and -1 when no layer is loaded.
  void GetCurrentLayer(int* index, int* colour) const;

  // The converter started on the temporary DXF (mevrand beside the program unless set).
  void SetConverter(const std::string& path) { converter_ = path; }
  // Whether the converter can write DWG targets (a DWG converter program is set up).
  bool ConverterWritesDwg() const;
  // Where one page written over an existing multi-page TIFF goes: the placer gets the
  // target and a one-page TIFF of the page and answers whether it stored it (it reports
  // its own failures). Without one the page is appended after the last page.
  using PagePlacer = std::function<bool(const std::string& target, const std::string& pageFile)>;
  void SetPagePlacer(PagePlacer placer) { placer_ = std::move(placer); }

  // The steps of a conversion, in the order ConvertFile runs them. Load resets the job,
  // takes the file, folder and settings (CopySettings) and loads the pages (LoadFile).
  void Reset();
  bool Load(const std::string& input, const std::string& outputFolder, CBatchSettings settings);
  bool LoadFile();
  // False when the run was aborted before the save.
  bool ApplyRasterEdits();
  // Finds each layer's skew line (FindSkewLine) and turns the layer about its centre so
  // that the line becomes axis-parallel. A layer without one, or turned by more than
  // 5 degrees, is left as it is and the run's log says why; where a turn would carry ink past an edge, every layer is
  // grown evenly first, so that no ink is lost.
  void Deskew();
  // A straight stroke of at least a fifth of the page's smaller side within 10 degrees of
  // an axis, found from the lines of the layer's top-left fifth and measured on the
  // raster along its whole length (through the strokes that cross it), in pixels; false
  // when the search could not run. Without such a stroke both points are (0, 0).
  bool FindSkewLine(int layer, quillarc::CDPoint* p1, quillarc::CDPoint* p2);
  void RemoveSpeckles(double widthPx, double heightPx);
  // The layers (from 0) that held ink before the last RemoveSpeckles and none after it.
  const std::vector<int>& LayersEmptiedByFilter() const { return emptiedByFilter_; }
  void Rotate(double degrees);
  void ResampleLayers(double dpi);
  // Whether the raster's and (with VECT) the vector file's names may be written: no symbolic
  // link, nothing but a regular file, no read-only vector file; the message says why not.
  bool CheckOutputNames();
  bool SaveRaster(const std::string& target);
  bool VectorizeAndWrite();
  bool WriteVectorOutput(const std::string& target);

  int LayerCount() const { return static_cast<int>(layers_.size()); }
  quillarc::CRasterLayer* Layer(int index) { return layers_[static_cast<std::size_t>(index)].get(); }
  quillarc::CFigGroup& Figures() { return figures_; }
  // The page at which a multi-page TIFF's chain of pages breaks off (its directory does not
  // read), 0 when every page read; the pages before it are the ones converted.
  int FirstUnreadPage() const { return firstUnreadPage_; }
  // The pages (from 1) of a multi-page TIFF left out as colour or grey pages among bilevel
  // ones; the other pages are the ones converted.
  const std::vector<int>& SkippedPages() const { return skippedPages_; }
  const std::string& RasterOutputPath() const { return rasterOutput_; }
  const std::string& VectorOutputPath() const { return vectorOutput_; }
  // Whether the raster's save removed the vector file of the raster it replaced (a new one
  // follows only when the vectorisation succeeds).
  bool OldVectorRemoved() const { return oldVectorRemoved_; }
  // The vector file a conversion writes: the input's name with the output type's extension.
  std::string VectorTarget() const;
  const CBatchSettings& Settings() const { return settings_; }

 private:
  void ClearFigures();
  void FreeLayerImages();
  bool LoadAllPages(int count);
  // A warning on the run's log when the ink covers more than half of the layer's page.
  void WarnIfInverted(int layer);
  // Both axes of a layer at the one resolution its page gives, when it gives only one.
  void TakeGivenAxisForBoth(int layer);
  // The job's resolution and pixels per millimetre from the first layer's image.
  void TakeLayerResolution();
  // A warning on the run's log when the file gives no resolution for its first page.
  void NoteMissingResolution();
  // A note on the run's log when a TIFF page's orientation tag is not the plain one.
  void NoteOrientation(int layer);
  // Names the page in notes and messages: " (page n)" in a multi-page file, else empty.
  std::string PageNote(int layer) const;
  void SelectCurrentLayer();
  // ConvertFile without its watch on memory.
  int ConvertWatched();
  // Whether an allocation failed since the file's conversion began (the raster engine said so,
  // or an allocation of the job's own threw); the message then names memory.
  bool OutOfMemory() const { return outOfMemory_; }
  // After a raster edit: true (and the message said) when the filter took every page's ink or
  // memory ran out, which fail the file before its save.
  bool EditFailed(const char* edit);
  bool WriteRasterTemporary(const std::string& temporary, int format, bool multiLayer);
  bool AppendPage(const std::string& file, rastImage page);
  bool RunConverter(const std::string& temporary, const std::string& target);

  CBatchSettings settings_;
  PagePlacer placer_;
  quillarc::CFigGroup figures_;
  std::vector<std::unique_ptr<quillarc::CRasterLayer>> layers_;
  int current_ = 0;
  int firstUnreadPage_ = 0;
  std::vector<int> skippedPages_;
  std::vector<int> pageOfLayer_;  // the page (from 1) each layer holds
  int rasterSelectionMode_ = 0;   // 1 while ResampleLayers deselects raster, else figures
  double dpiX_ = 200.0, dpiY_ = 200.0;
  double ppmmX_ = 200.0 / 25.4, ppmmY_ = 200.0 / 25.4;
  std::string input_, outputFolder_, rasterOutput_, vectorOutput_;
  std::string converter_;
  std::string converterSaid_;  // the converter's reason for its last failure (CP932), or empty
  bool outOfMemory_ = false;
  bool oldVectorRemoved_ = false;
  std::vector<int> emptiedByFilter_;
  std::vector<int> filterEmptied_;  // the layers the filter emptied while others kept ink
};

}  // namespace plenmarch
