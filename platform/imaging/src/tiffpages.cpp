#include "qimaging/tiffpages.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "rastkit/tiffstream.h"

namespace qimaging {

namespace {

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// One page of the new file: a source file and the page's directory index there.
struct PageRef {
  std::string file;
  int index;
};

template <typename T>
void CopyField(TIFF* in, TIFF* out, ttag_t tag) {
  T value;
  if (TIFFGetField(in, tag, &value)) TIFFSetField(out, tag, value);
}

// Tags of a page that are copied as they stand (besides the layout tags handled below).
void CopyTags(TIFF* in, TIFF* out) {
  for (ttag_t tag : {TIFFTAG_SUBFILETYPE, TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH}) {
    CopyField<std::uint32_t>(in, out, tag);
  }
  for (ttag_t tag :
       {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC, TIFFTAG_FILLORDER,
        TIFFTAG_ORIENTATION, TIFFTAG_PLANARCONFIG, TIFFTAG_RESOLUTIONUNIT, TIFFTAG_PREDICTOR, TIFFTAG_THRESHHOLDING}) {
    CopyField<std::uint16_t>(in, out, tag);
  }
  for (ttag_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION}) CopyField<float>(in, out, tag);
  for (ttag_t tag : {TIFFTAG_GROUP3OPTIONS, TIFFTAG_GROUP4OPTIONS}) {
    CopyField<std::uint32_t>(in, out, tag);
  }
  for (ttag_t tag : {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_SOFTWARE, TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_DOCUMENTNAME,
                     TIFFTAG_PAGENAME, TIFFTAG_MAKE, TIFFTAG_MODEL}) {
    CopyField<const char*>(in, out, tag);
  }
  std::uint16_t *red, *green, *blue;
  if (TIFFGetField(in, TIFFTAG_COLORMAP, &red, &green, &blue)) {
    TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
  }
  std::uint32_t count;
  void* tables;
  if (TIFFGetField(in, TIFFTAG_JPEGTABLES, &count, &tables)) {
    TIFFSetField(out, TIFFTAG_JPEGTABLES, count, tables);
  }
}

// Copies one page's directory and its raw strips or tiles.
bool CopyPage(TIFF* in, TIFF* out, int pageNumber, int pageCount) {
  CopyTags(in, out);
  std::uint16_t pageField[2];
  if (TIFFGetField(in, TIFFTAG_PAGENUMBER, &pageField[0], &pageField[1])) {
    TIFFSetField(out, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(pageNumber),
                 static_cast<std::uint16_t>(pageCount));
  }
  const bool tiled = TIFFIsTiled(in);
  if (tiled) {
    CopyField<std::uint32_t>(in, out, TIFFTAG_TILEWIDTH);
    CopyField<std::uint32_t>(in, out, TIFFTAG_TILELENGTH);
  } else {
    CopyField<std::uint32_t>(in, out, TIFFTAG_ROWSPERSTRIP);
  }
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
  std::vector<std::uint8_t> buffer;
  for (std::uint32_t i = 0; i < pieces; ++i) {
    const std::uint64_t size = TIFFGetStrileByteCount(in, i);
    if (size == 0) continue;  // a strip table shorter than the rows: nothing stored there
    if (size > (std::uint64_t{1} << 31)) return false;
    buffer.resize(static_cast<std::size_t>(size));
    const tmsize_t got = tiled ? TIFFReadRawTile(in, i, buffer.data(), static_cast<tmsize_t>(size))
                               : TIFFReadRawStrip(in, i, buffer.data(), static_cast<tmsize_t>(size));
    if (got != static_cast<tmsize_t>(size)) return false;
    const tmsize_t put =
        tiled ? TIFFWriteRawTile(out, i, buffer.data(), got) : TIFFWriteRawStrip(out, i, buffer.data(), got);
    if (put != got) return false;
  }
  return TIFFWriteDirectory(out) == 1;
}

// Writes the listed pages, in order, as the file `target`: through a temporary file in the
// target's folder that replaces the target only when complete. The temporary is a safe
// replace's (named after the target and locked while written), so that one a killed writer
// left is known as abandoned and removed.
bool WritePages(const std::vector<PageRef>& pages, const std::string& target) {
  if (pages.empty()) return false;
  qbase::SafeFileWriter writer(target);
  if (!writer.ok()) return false;
  bool ok = true;
  {
    Tiff out(rastkit::OpenTiffPath(qbase::SystemPath(writer.TempPath()), "w"));
    ok = out != nullptr;
    const int count = static_cast<int>(pages.size());
    for (int i = 0; ok && i < count; ++i) {
      Tiff in(rastkit::OpenTiffPath(pages[static_cast<std::size_t>(i)].file, "r"));
      ok = in && TIFFSetDirectory(in.get(), static_cast<tdir_t>(pages[static_cast<std::size_t>(i)].index)) &&
           CopyPage(in.get(), out.get(), i, count);
    }
    if (out) {
      // Closing flushes what is pending; a failure there is a failure of the whole write.
      TIFF* raw = out.release();
      ok = TIFFFlush(raw) == 1 && ok;
      TIFFClose(raw);
    }
  }
  // The new file keeps the mode and group of the one it replaces (the writer gave them).
  return ok && writer.Commit();
}

// Counts the directories that read; `intact` tells whether the chain ended where the file
// says it ends rather than at a directory that does not read.
int CountDirectories(const std::string& path, bool& intact) {
  intact = false;
  Tiff tif(rastkit::OpenTiffPath(path, "r"));
  if (!tif) return -1;
  int count = 1;
  while (!TIFFLastDirectory(tif.get())) {
    if (TIFFReadDirectory(tif.get()) != 1) return count;
    ++count;
  }
  intact = true;
  return count;
}

// The pages of a file as references, or nothing when it does not open. A file whose chain of
// pages breaks off gives nothing too: rewriting it would drop the pages after the break.
std::vector<PageRef> PagesOf(const std::string& path) {
  std::vector<PageRef> pages;
  bool intact = false;
  const int count = CountDirectories(path, intact);
  if (!intact) return pages;
  for (int i = 0; i < count; ++i) pages.push_back({path, i});
  return pages;
}

// Where the directory of page `index` + 1 (from 0) stands against the file's end, found by
// following the chain's links in the bytes themselves (classic TIFF and BigTIFF): beyond the
// end, cut by the end, or whole (then libtiff refused what it holds).
TiffChainBreak BreakAt(const std::string& path, int index) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(qbase::NativePath(path).c_str(), "rb"), std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return TiffChainBreak::kMalformed;
  const long end = std::ftell(file.get());
  if (end < 0) return TiffChainBreak::kMalformed;
  const std::uint64_t size = static_cast<std::uint64_t>(end);
  unsigned char head[16] = {};
  std::rewind(file.get());
  if (std::fread(head, 1, sizeof head, file.get()) < 8) return TiffChainBreak::kMalformed;
  const bool little = head[0] == 'I';
  // An unsigned value of n bytes at the file's offset, in the file's byte order.
  auto read = [&](std::uint64_t at, int n, std::uint64_t* value) {
    unsigned char b[8];
    if (at > size || size - at < static_cast<std::uint64_t>(n) ||
        std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(b, 1, static_cast<std::size_t>(n), file.get()) != static_cast<std::size_t>(n))
      return false;
    *value = 0;
    for (int i = 0; i < n; ++i) *value = *value << 8 | b[little ? n - 1 - i : i];
    return true;
  };
  std::uint64_t version = 0;
  read(2, 2, &version);
  const bool big = version == 43;
  const int countSize = big ? 8 : 2, entrySize = big ? 20 : 12, linkSize = big ? 8 : 4;
  std::uint64_t offset = 0;
  if (!read(big ? 8 : 4, linkSize, &offset)) return TiffChainBreak::kMalformed;
  for (int i = 0;; ++i) {
    std::uint64_t entries = 0;
    if (!read(offset, countSize, &entries)) return TiffChainBreak::kPastEnd;
    const std::uint64_t link = offset + countSize + entries * static_cast<std::uint64_t>(entrySize);
    if (entries > size || link > size || size - link < static_cast<std::uint64_t>(linkSize))
      return TiffChainBreak::kCut;
    if (i == index) return TiffChainBreak::kMalformed;
    if (!read(link, linkSize, &offset) || offset == 0) return TiffChainBreak::kMalformed;
  }
}

bool ValidPage(const std::string& path, int page) { return page >= 1 && page <= TiffPageCount(path); }

}  // namespace

int TiffPageCount(const std::string& path) {
  bool intact = false;
  return CountDirectories(path, intact);
}

TiffChain InspectTiffChain(const std::string& path) {
  TiffChain chain;
  bool intact = false;
  chain.pages = CountDirectories(path, intact);
  if (chain.pages > 0 && !intact) chain.brokenAt = BreakAt(path, chain.pages);
  return chain;
}

bool ExtractTiffPage(const std::string& path, int page, const std::string& target) {
  if (!ValidPage(path, page)) return false;
  return WritePages({{path, page - 1}}, target);
}

bool DeleteTiffPages(const std::string& path, int first, int count) {
  std::vector<PageRef> pages = PagesOf(path);
  const int total = static_cast<int>(pages.size());
  if (first < 1 || first > total || count < 1) return false;
  const int last = count > total - first ? total : first + count - 1;
  pages.erase(pages.begin() + (first - 1), pages.begin() + last);
  return WritePages(pages, path);
}

bool ReplaceTiffPage(const std::string& path, int page, const std::string& source, int sourcePage) {
  std::vector<PageRef> pages = PagesOf(path);
  if (page < 1 || page > static_cast<int>(pages.size()) || !ValidPage(source, sourcePage)) {
    return false;
  }
  pages[static_cast<std::size_t>(page - 1)] = {source, sourcePage - 1};
  return WritePages(pages, path);
}

bool InsertTiffPage(const std::string& path, int before, const std::string& source, int sourcePage) {
  std::vector<PageRef> pages = PagesOf(path);
  if (pages.empty() || before < 1 || before > static_cast<int>(pages.size()) + 1 || !ValidPage(source, sourcePage)) {
    return false;
  }
  pages.insert(pages.begin() + (before - 1), {source, sourcePage - 1});
  return WritePages(pages, path);
}

bool AppendTiffPages(const std::string& path, const std::string& source, int first, int count) {
  std::vector<PageRef> pages = PagesOf(path);
  const int sourcePages = TiffPageCount(source);
  if (pages.empty() || first < 1 || count < 1 || first > sourcePages || count > sourcePages - first + 1) {
    return false;
  }
  for (int i = 0; i < count; ++i) pages.push_back({source, first - 1 + i});
  return WritePages(pages, path);
}

bool JoinTiffPages(const std::vector<std::string>& files, const std::string& target) {
  std::vector<PageRef> pages;
  for (const std::string& file : files) pages.push_back({file, 0});
  return WritePages(pages, target);
}

}  // namespace qimaging
