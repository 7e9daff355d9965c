// Page operations on multi-page TIFF files. Pages are numbered from 1. Every page is copied
// as it is stored (its strips or tiles, compression, resolution and the other tags of a
// scanned page), never decoded.
//
// An operation that changes a file writes the new file beside it under a temporary name
// and renames it over the old one only when everything was written: a failed operation
// leaves the file as it was and no temporary file behind. A file whose chain of pages breaks
// off at a page that does not read is never rewritten, since the pages after the break would
// be lost. Paths are system (CP932) paths.
#pragma once

#include <string>
#include <vector>

namespace qimaging {

// The number of pages that read (up to a break in the chain), or -1 when the file is not a
// readable TIFF.
int TiffPageCount(const std::string& path);

// Where a file's chain of pages breaks off: at no page (the last page says it is the last),
// at a directory whose place lies beyond the end of the file, at one that the file's end
// cuts through, or at one that is there but does not read (an entry with a wrong count or
// type, a required tag missing, a chain that loops back).
enum class TiffChainBreak { kNone, kPastEnd, kCut, kMalformed };
struct TiffChain {
  int pages = -1;                                   // the pages that read before the break; -1 when not a readable TIFF
  TiffChainBreak brokenAt = TiffChainBreak::kNone;  // the directory of page pages + 1
};
TiffChain InspectTiffChain(const std::string& path);

// Writes page `page` of `path` as the one-page file `target` (created or replaced).
bool ExtractTiffPage(const std::string& path, int page, const std::string& target);

// Deletes `count` pages from page `first` on; a count running past the last page deletes
// to the end. Deleting every page is refused (a TIFF holds at least one).
bool DeleteTiffPages(const std::string& path, int first, int count);

// Replaces page `page` with page `sourcePage` of `source`.
bool ReplaceTiffPage(const std::string& path, int page, const std::string& source, int sourcePage);

// Inserts page `sourcePage` of `source` before page `before` (1 .. count + 1; count + 1
// appends).
bool InsertTiffPage(const std::string& path, int before, const std::string& source, int sourcePage);

// Appends `count` pages of `source` from page `first` on after the last page.
bool AppendTiffPages(const std::string& path, const std::string& source, int first, int count);

// Writes the first page of each file, in order, as the pages of `target` (created or
// replaced; target may be one of the files). One pass: joining n pages costs the n pages once,
// where appending them one at a time rewrites the pages before each.
bool JoinTiffPages(const std::vector<std::string>& files, const std::string& target);

}  // namespace qimaging
