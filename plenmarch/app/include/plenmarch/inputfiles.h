// Which files the main dialog takes into its input list: raster files of the kinds
// the batch editor converts, by extension, that exist. Others are skipped.
#pragma once

#include <string>
#include <vector>

namespace plenmarch {

// The open prompt's filter: one entry per raster kind, then all files.
extern const char* const kInputFileFilter;

// True when the name ends with one of the raster extensions (any case) and its
// extension is short: ".tiff", or at most three characters after the last '.'.
bool IsKnownRasterName(const std::string& path);
// The paths that name raster files which exist and are no folders, in order.
std::vector<std::string> AcceptInputFiles(const std::vector<std::string>& paths);

}  // namespace plenmarch
