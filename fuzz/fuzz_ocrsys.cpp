// The OCR engine library. Bit 0 of byte 0 chooses what the input is:
//   0  a user word dictionary (the bytes from byte 1): checked, loaded, every word listed, a
//      word appended (which rewrites the file) and one deleted
//   1  a TIFF page (the bytes from byte 1): loaded, turned, recognised and the result taken;
//        bits 1-3 of byte 0  the turn: (value - 3) x 7 degrees
//        bit 4               alphanumeric (else Japanese) text
//        bit 5               vertical (else horizontal) lines
//        bit 6               a region of the page's top-left quarter (else the whole page)
// A result block that is not whole records ending in its one 0 record, or a word that does not
// end within its buffer, is a finding.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "ocrsys/ocrsys.h"

namespace {

constexpr std::size_t kWordBuffer = 36;

void ReadDictionary(const std::string& path) {
  std::int32_t error = 0;
  YndCheckUsrDic(path.c_str(), 3, &error);
  if (!YndLoadUsrWrdDic(path.c_str(), &error)) return;
  auto listWords = [] {
    std::int32_t error = 0;
    const int count = YndGetUsrTotalWord(&error);
    if (count < 0) fuzz::Fail("a negative word count");
    for (int i = -1; i <= count; ++i) {
      char buffer[kWordBuffer + 8];
      std::memset(buffer, 'x', sizeof buffer);
      const bool got = YndGetUsrWord(static_cast<std::int16_t>(i), buffer, &error) != 0;
      if (got != (i >= 0 && i < count)) fuzz::Fail("a word outside the dictionary's count, or one missing in it");
      if (got && std::memchr(buffer, '\0', kWordBuffer) == nullptr) fuzz::Fail("a word not ended within its buffer");
      if (std::memchr(buffer + kWordBuffer, 'x', 8) != buffer + kWordBuffer) fuzz::Fail("a word past its buffer");
    }
  };
  listWords();
  std::int32_t count = 0;
  YndAppendUsrWord("\x83\x65\x83\x58\x83\x67", &count, &error);  // テスト
  YndDeleteUsrWord(0, &error);
  listWords();
  YndUnloadUsrWrdDic();
}

void ReadPage(const std::string& path, unsigned choice) {
  std::int32_t error = 0;
  std::uint16_t page = 0;
  if (!YndLoadImage(path.c_str(), 1, &page, 0, &error)) return;
  YndSkewImage((static_cast<int>(choice >> 1 & 7) - 3) * 7.0, 0, &error);
  YndRecogParam param{};
  param.right = param.bottom = 65535;
  if (choice & 0x40) param.right = param.bottom = 24;
  param.region = 1;
  param.mode = choice & 0x10 ? 2 : 1;
  param.style = choice & 0x20 ? 3 : 2;
  param.wordCheck = 1;
  param.charMask = 127;
  param.crIns = param.spaceChar = 1;
  if (YndRecog(1, &param, 0, &error)) {
    if (void* block = YndGetResult(2, &error)) {
      YndResultHeader header;
      std::memcpy(&header, block, sizeof header);
      if (header.size == 0 || header.size % sizeof(YndResultRecord) != 0) fuzz::Fail("a result of broken records");
      const YndResultRecord* records = YndRecords(block);
      const std::size_t n = header.size / sizeof(YndResultRecord);
      for (std::size_t i = 0; i + 1 < n; ++i)
        if (records[i].code == 0) fuzz::Fail("a 0 record before the result's end");
      if (records[n - 1].code != 0) fuzz::Fail("a result without its 0 record");
      std::free(block);
    }
    YndFreeResult();
  }
  YndSaveImage((fuzz::WorkFolder() + "/saved.tif").c_str(), 1, 0, 0, &error);
  YndFreeImage();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::int32_t error = 0;
  if (!YndInit(&error)) fuzz::Fail("the engine does not start: Tesseract's eng and jpn models are missing");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0)
    ReadDictionary(fuzz::PutFile("user.dic", data + 1, size - 1));
  else
    ReadPage(fuzz::PutFile("page.tif", data + 1, size - 1), data[0]);
  return 0;
}
