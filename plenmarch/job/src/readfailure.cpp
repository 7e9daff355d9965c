// Why a raster file could not be read, told from what the file is: the reason the
// message "ファイルを読み込むことができません" carries.
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "plenmarch/batchjob.h"
#include "plenmarch/runstate.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "rastkit/rasterfile.h"

namespace plenmarch {
namespace {

bool StartsWith(const std::string& head, const char* magic, std::size_t n) {
  return head.size() >= n && std::memcmp(head.data(), magic, n) == 0;
}

// The reason a directory's pixels are no bilevel page; empty when they are.
std::string ColourReason(TIFF* tif) {
  std::uint16_t bits = 1, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  const bool palette = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_PALETTE;
  if (bits == 1 && samples == 1 && !palette) return {};
  return samples >= 3 ? "カラー画像です（白黒2値の画像だけを変換します）"
         : palette    ? "パレットカラー画像です（白黒2値の画像だけを変換します）"
                      : "グレースケール画像です（白黒2値の画像だけを変換します）";
}

// Whether every strip decodes: "" when one does not, else the memory reason (the kit could
// not hold what libtiff can decode, or libtiff itself found no memory).
std::string DecodeReason(TIFF* tif, std::uint32_t strips) {
  const tmsize_t size = TIFFStripSize(tif);
  void* buffer = size > 0 ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
  bool whole = buffer != nullptr;
  for (std::uint32_t i = 0; whole && i < strips; ++i) whole = TIFFReadEncodedStrip(tif, i, buffer, size) >= 0;
  std::free(buffer);
  if (size > 0 && !buffer) return "メモリが足りません" + MemoryLimitNote();
  rlimit limit{};
  const bool limited = ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  return whole && limited ? "メモリが足りません" + MemoryLimitNote() : std::string();
}

// A TIFF's own reason: colour or grey pages, or data that stops before the strips or
// tiles its directory names. Empty when the file looks whole and bilevel.
std::string TiffReason(const std::string& path, std::uint64_t size) {
  // libtiff would print its complaints on standard error; the reason says it once.
  TIFFErrorHandler error = TIFFSetErrorHandler(nullptr), warning = TIFFSetWarningHandler(nullptr);
  std::string reason;
  TIFF* tif = TIFFOpen(qbase::NativePath(path).c_str(), "r");
  if (!tif) {
    reason = "ファイルが途中で終わっているか、TIFFの見出しが壊れています";
  } else {
    reason = ColourReason(tif);
    if (reason.empty()) {
      const bool tiled = TIFFIsTiled(tif);
      const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
      std::uint64_t *offsets = nullptr, *counts = nullptr;
      const bool listed = TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) &&
                          TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts);
      for (std::uint32_t i = 0; listed && i < count && reason.empty(); ++i)
        if (offsets[i] > size || counts[i] > size - offsets[i]) reason = "ファイルが途中で終わっています";
      if (!listed) reason = "画像データの位置がありません";
      // Strips that all decode make a file that reads: the raster kit failed for want of
      // memory (an allocation under a limit), which is said as such.
      if (reason.empty() && !tiled) reason = DecodeReason(tif, count);
    }
    TIFFClose(tif);
  }
  TIFFSetErrorHandler(error);
  TIFFSetWarningHandler(warning);
  return reason;
}

// Opens a TIFF at one of its pages with libtiff's complaints kept off standard error, for
// a look at its tags; null when it does not open or has no such page.
class TiffPage {
 public:
  TiffPage(const std::string& path, int page)
      : error_(TIFFSetErrorHandler(nullptr)),
        warning_(TIFFSetWarningHandler(nullptr)),
        tif_(TIFFOpen(qbase::NativePath(path).c_str(), "r")) {
    if (tif_ && !TIFFSetDirectory(tif_, static_cast<tdir_t>(page))) {
      TIFFClose(tif_);
      tif_ = nullptr;
    }
  }
  ~TiffPage() {
    if (tif_) TIFFClose(tif_);
    TIFFSetErrorHandler(error_);
    TIFFSetWarningHandler(warning_);
  }
  TiffPage(const TiffPage&) = delete;
  TiffPage& operator=(const TiffPage&) = delete;
  TIFF* get() const { return tif_; }

 private:
  TIFFErrorHandler error_, warning_;
  TIFF* tif_;
};

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | u >> 6));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// A missing file whose name is in its folder all the same, in bytes of another encoding
// than the file system's UTF-8 (code page 932 or Latin-1, as archives and old disks keep
// them): said instead of "missing", with the encoding.
std::string OtherEncodingReason(const std::string& path) {
  const std::string folder = qbase::FolderOf(path).empty() ? std::string(".") : qbase::FolderOf(path);
  const std::string wanted = qbase::ToUtf8(qbase::FileNameOf(path));
  if (wanted.empty() || !qbase::IsFolder(folder)) return {};
  for (const std::string& entry : qbase::ListFolder(folder)) {
    const std::string bytes = qbase::ToNativeName(entry);
    if (bytes == wanted) continue;
    if (qbase::ToUtf8(bytes) == wanted)
      return "ファイル名がUTF-8でなくコードページ932（シフトJIS）のバイトで書かれています。UTF-8の名前に直してください";
    if (Latin1ToUtf8(bytes) == wanted)
      return "ファイル名がUTF-8でなくLatin-1のバイトで書かれています。UTF-8の名前に直してください";
  }
  return {};
}

}  // namespace

std::string TiffPageColourReason(const std::string& path, int page) {
  const TiffPage tif(path, page);
  return tif.get() ? ColourReason(tif.get()) : std::string();
}

int TiffPageOrientation(const std::string& path, int page) {
  const TiffPage tif(path, page);
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  if (!tif.get() || !TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &orientation)) return 0;
  return orientation >= 2 && orientation <= 8 ? orientation : 0;
}

std::string NotRegularFileReason(const std::string& path) {
  struct stat st {};
  if (::stat(qbase::NativePath(path).c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "フォルダです";
  if (S_ISFIFO(st.st_mode)) return "名前付きパイプ（FIFO）です。普通のファイルだけを読みます";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "デバイスです。普通のファイルだけを読みます";
  if (S_ISSOCK(st.st_mode)) return "ソケットです。普通のファイルだけを読みます";
  return "普通のファイルではありません";
}

std::string ReadFailureReason(const std::string& path) {
  struct stat st {};
  if (::stat(qbase::NativePath(path).c_str(), &st) != 0) {
    if (errno == ENAMETOOLONG) return "パスが長すぎます（Linuxのパスは4095バイト、その中の名前は255バイトまでです）";
    const std::string other = OtherEncodingReason(path);
    return other.empty() ? "ファイルがありません" : other;
  }
  // Opening a FIFO or a device could wait for ever: only a regular file is opened.
  if (const std::string reason = NotRegularFileReason(path); !reason.empty()) return reason;
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "rb");
  if (!file) return "読み取りを許可されていません";
  std::string head(16, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file));
  std::fclose(file);
  if (head.empty()) return "空のファイルです";
  struct Kind {
    const char* magic;
    std::size_t size;
    const char* reason;
  };
  static const Kind kOtherKinds[] = {
      {"\x89PNG", 4, "PNG画像です（白黒2値のTIFFなどのラスタファイルを変換します）"},
      {"\xFF\xD8\xFF", 3, "JPEG画像です（白黒2値のTIFFなどのラスタファイルを変換します）"},
      {"GIF8", 4, "GIF画像です（白黒2値のTIFFなどのラスタファイルを変換します）"},
      {"BM", 2, "BMP画像です（白黒2値のTIFFなどのラスタファイルを変換します）"},
      {"%PDF", 4, "PDFファイルです（白黒2値のTIFFなどのラスタファイルを変換します）"},
  };
  for (const Kind& k : kOtherKinds)
    if (StartsWith(head, k.magic, k.size)) return k.reason;
  if (StartsWith(head, "II*\0", 4) || StartsWith(head, "MM\0*", 4)) {
    // The first directory lies beyond the end: the file was cut (a writer puts it last).
    if (head.size() < 8) return "ファイルが途中で終わっています";
    const auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(head[i])); };
    const std::uint32_t first =
        head[0] == 'I' ? b(4) | b(5) << 8 | b(6) << 16 | b(7) << 24 : b(7) | b(6) << 8 | b(5) << 16 | b(4) << 24;
    if (static_cast<std::uint64_t>(first) + 2 > static_cast<std::uint64_t>(st.st_size))
      return "ファイルが途中で終わっています";
    std::string reason = TiffReason(path, static_cast<std::uint64_t>(st.st_size));
    return reason.empty() ? "読み込めない形式のTIFFか、壊れたTIFFです" : reason;
  }
  return "ラスタファイルではありません";
}

}  // namespace plenmarch
