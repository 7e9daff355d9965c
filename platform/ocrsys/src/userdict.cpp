// User word dictionaries: a header line, then one UTF-8 word a line. Loaded words reach
// Tesseract as its user-words file when it next starts.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "charset.h"
#include "engine.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"

namespace ocrsys {
namespace {

// ReadDictionary compares these bytes exactly, line feed included, so a header that ends in "\r\n"
// does not match.
constexpr std::string_view kHeader = "OCRSYS-USERWORD 1\n";
// Words longer than this (in UTF-8 bytes) are no words of a drawing's text.
constexpr std::size_t kMaxWordBytes = 1024;

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong form, no surrogate,
// nothing above U+10FFFF.
bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xE3 gives 3. A continuation byte such as 0x81
    // gives 0 and is refused here.
    const int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The shifted mask keeps the payload bits of a longer lead byte, four of them when n is 3. E3
    // 81 82 starts as 3, becomes 0xC1 and ends as U+3042.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    // Least code point that needs each length, indexed by n. C0 80 decodes to 0, below the 0x80
    // that two bytes require, so it is refused as overlong.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// The words of a dictionary file; nullopt when the file is none.
std::optional<std::vector<std::string>> ReadDictionary(const char* path) {
  if (!path) return std::nullopt;
  const std::optional<std::string> content = qbase::ReadWholeFile(path);
  if (!content || content->compare(0, kHeader.size(), kHeader) != 0) return std::nullopt;
  std::vector<std::string> words;
  std::size_t at = kHeader.size();
  while (at < content->size()) {
    std::size_t end = content->find('\n', at);
    if (end == std::string::npos) end = content->size();
    std::string word = content->substr(at, end - at);
    // One bad line refuses the whole file. Appending or deleting a word rewrites the file from the
    // words in memory, so a partly read dictionary would lose the rest at the next change.
    if (word.find('\0') != std::string::npos || word.find('\r') != std::string::npos || word.size() > kMaxWordBytes ||
        !ValidUtf8(word))
      return std::nullopt;
    if (!word.empty()) words.push_back(std::move(word));
    at = end + 1;
  }
  return words;
}

// Replaces the whole content. An empty list leaves the header alone, which ReadDictionary accepts
// as a dictionary without words.
bool WriteDictionary(const std::string& path, const std::vector<std::string>& words) {
  std::string content(kHeader);
  for (const std::string& w : words) content += w + '\n';
  return qbase::WriteFileSafely(path, content);
}

}  // namespace

// Returns the path of a new temporary file, which stays on disk after the return. The result is
// empty both when there are no words and when the file cannot be made. Unlike a dictionary file it
// has no header, since Tesseract would take that line for a word.
std::string WriteUserWordsFile() {
  const Engine& e = State();
  if (e.words.empty()) return {};
  std::string content;
  for (const std::string& w : e.words) {
    content += w + '\n';
    // A word is written as it stands, then again in folded form if folding changes it and leaves
    // no space or tab in it.
    const std::string folded = FoldCompatibility(w);
    if (folded != w && folded.find_first_of(" \t") == std::string::npos) content += folded + '\n';
  }
  const std::string path = qbase::CreateTempFile({}, "ocrwords", ".txt");
  if (path.empty()) return {};
  if (!qbase::WriteFileSafely(path, content)) {
    qbase::RemoveFile(path);
    return {};
  }
  return path;
}

}  // namespace ocrsys

using ocrsys::Engine;
using ocrsys::Fail;
using ocrsys::State;
using ocrsys::Succeed;

extern "C" {

// Reads and checks the whole file but leaves the loaded dictionary as it is.
std::int32_t YndCheckUsrDic(const char* path, std::int16_t kind, std::int32_t* error) {
  if (!path || kind != 3) return Fail(error, kYndBadArgument);
  return ocrsys::ReadDictionary(path) ? Succeed(error) : Fail(error, kYndBadDictionary);
}

std::int32_t YndCreateUsrDic(const char* path, std::int16_t kind, std::int32_t* error) {
  if (!path || kind != 3) return Fail(error, kYndBadArgument);
  const std::string folder = qbase::FolderOf(path);
  if (!folder.empty() && !qbase::IsFolder(folder) && !qbase::CreateFolderTree(folder))
    return Fail(error, kYndWriteFailed);
  return ocrsys::WriteDictionary(path, {}) ? Succeed(error) : Fail(error, kYndWriteFailed);
}

// A null path also makes ReadDictionary return nullopt, so the error code is chosen afterwards.
// The engine changes after a successful read, so a failed load keeps the earlier dictionary; a
// successful one replaces its words and does not merge them.
std::int32_t YndLoadUsrWrdDic(const char* path, std::int32_t* error) {
  Engine& e = State();
  std::optional<std::vector<std::string>> words = ocrsys::ReadDictionary(path);
  if (!words) return Fail(error, path ? kYndBadDictionary : kYndBadArgument);
  e.dictionaryLoaded = true;
  e.dictionaryPath = path;
  e.words = std::move(*words);
  return Succeed(error);
}

std::int32_t YndAppendUsrWord(const char* word, std::int32_t* count, std::int32_t* error) {
  Engine& e = State();
  if (!word) return Fail(error, kYndBadArgument);
  if (!e.dictionaryLoaded) return Fail(error, kYndNoDictionary);
  const std::string utf8 = qbase::ToUtf8(word);
  // The file holds one word a line, so a line break inside a word would split it at the next load.
  // The length is measured in UTF-8, as ReadDictionary measures it.
  if (utf8.find_first_of("\r\n") != std::string::npos || utf8.size() > ocrsys::kMaxWordBytes)
    return Fail(error, kYndBadArgument);
  // An empty word or one already present is not written, yet the call succeeds and still reports
  // the total.
  if (!utf8.empty() && std::find(e.words.begin(), e.words.end(), utf8) == e.words.end()) {
    // The change is made on a copy and written first; memory takes it over once the file has it,
    // so a failed write leaves the engine's list as it was.
    std::vector<std::string> words = e.words;
    words.push_back(utf8);
    if (!ocrsys::WriteDictionary(e.dictionaryPath, words)) return Fail(error, kYndWriteFailed);
    e.words = std::move(words);
  }
  if (count) *count = static_cast<std::int32_t>(e.words.size());
  return Succeed(error);
}

std::int32_t YndUnloadUsrWrdDic() {
  Engine& e = State();
  e.dictionaryLoaded = false;
  e.dictionaryPath.clear();
  e.words.clear();
  return 1;
}

std::int32_t YndDeleteUsrDic(const char* path, std::int16_t kind, std::int32_t* error) {
  if (!path || kind != 3) return Fail(error, kYndBadArgument);
  if (!ocrsys::ReadDictionary(path)) return Fail(error, kYndBadDictionary);  // never delete another file
  Engine& e = State();
  // Unloading comes before the removal, so the dictionary is out of memory even if the file cannot
  // be removed.
  if (e.dictionaryLoaded && e.dictionaryPath == path) YndUnloadUsrWrdDic();
  return qbase::RemoveFile(path) ? Succeed(error) : Fail(error, kYndWriteFailed);
}

std::int16_t YndGetUsrTotalWord(std::int32_t* error) {
  const Engine& e = State();
  if (!e.dictionaryLoaded) return static_cast<std::int16_t>(Fail(error, kYndNoDictionary));
  Succeed(error);
  // The count is capped at 32767, the largest value the 16-bit result holds.
  return static_cast<std::int16_t>(std::min<std::size_t>(e.words.size(), 32767));
}

// The index starts at 0 and follows the order of the file's words, blank lines not counted. The
// buffer must have room for 36 bytes; a longer word is cut.
std::int32_t YndGetUsrWord(std::int16_t index, char* buffer, std::int32_t* error) {
  const Engine& e = State();
  if (!buffer) return Fail(error, kYndBadArgument);
  if (!e.dictionaryLoaded) return Fail(error, kYndNoDictionary);
  if (index < 0 || static_cast<std::size_t>(index) >= e.words.size()) return Fail(error, kYndBadArgument);
  qbase::CopyCut(buffer, 36, qbase::FromUtf8(e.words[static_cast<std::size_t>(index)]));
  return Succeed(error);
}

std::int32_t YndDeleteUsrWord(std::int16_t index, std::int32_t* error) {
  Engine& e = State();
  if (!e.dictionaryLoaded) return Fail(error, kYndNoDictionary);
  if (index < 0 || static_cast<std::size_t>(index) >= e.words.size()) return Fail(error, kYndBadArgument);
  std::vector<std::string> words = e.words;
  // Later words move down by one, so an index the caller kept for them is out of date: after
  // deleting word 0, the old word 1 is word 0.
  words.erase(words.begin() + index);
  if (!ocrsys::WriteDictionary(e.dictionaryPath, words)) return Fail(error, kYndWriteFailed);
  e.words = std::move(words);
  return Succeed(error);
}

}  // extern "C"
