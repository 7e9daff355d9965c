/*
 * Reads and edits INI files in the manner of the Windows profile calls. A document is a flat list
 * of lines, each with its own line end, so an edit leaves comments, blank lines and the order of
 * the rest as they were. Sections and keys are found again by scanning at each call, without
 * regard to ASCII case, and the first match wins. The reading functions load the file anew each
 * time; writes go through EditIniFile, which holds a lock from the read to the save.
 */
#include "qbase/profile.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "qbase/cp932.h"
#include "qbase/files.h"

namespace qbase {

namespace {

std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

std::string_view TrimEnd(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(0, e);
}

std::string_view Unquote(std::string_view v) {
  // Takes off one matching pair only: "a" in double quotes gives a, while a quote at one end
  // stays. The size test keeps a lone quote character from counting as both ends.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// The section name of a header line "[name]", or nullopt for any other line.
std::optional<std::string_view> HeaderName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  // The second byte of a two-byte CP932 character can have the value of ']', so a plain byte
  // search could end the name in the middle of a character.
  std::size_t close = FindCharDbcs(t, ']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the bracket is ignored: "[ a ] x" names the section "a".
  return Trim(t.substr(1, close - 1));
}

// Splits "key=value" at the first '='; nullopt for comments and lines without one.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return std::nullopt;
  std::size_t eq = FindCharDbcs(t, '=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Only the first '=' splits, so "a = b=c" gives the key "a" and the value "b=c". A line "=x" has
  // an empty key and is still accepted.
  return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
}

}  // namespace

// "a\r\nb" becomes two lines, the first ending in "\r\n" and the second with an empty end. Text
// joins them back to the same bytes, and only the last line can lack an end here.
IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    Line line;
    if (e == std::string_view::npos) {
      line.text = std::string(text.substr(i));
      i = text.size();
    } else {
      line.text = std::string(text.substr(i, e - i));
      // A pair "\r\n" is one end; a lone '\r' or '\n' counts as an end by itself.
      std::size_t endLen = (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1;
      line.end = std::string(text.substr(e, endLen));
      i = e + endLen;
    }
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

IniDocument IniDocument::Load(std::string_view path) {
  std::optional<std::string> text = ReadWholeFile(path);
  // A file that cannot be read looks like an empty one, so readers get their defaults. EditIniFile
  // does not use this function, because it must tell the two apart.
  return text ? Parse(*text) : IniDocument();
}

// When a section name occurs twice, lookups and edits reach only the first block.
std::size_t IniDocument::FindSection(std::string_view section) const {
  std::string_view want = Trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = HeaderName(lines_[i].text);
    if (name && EqualNoCase(*name, want)) return i;
  }
  return std::string::npos;
}

// Gives the index one past the section's last line, which is the next header or lines_.size().
std::size_t IniDocument::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && !HeaderName(lines_[i].text)) ++i;
  return i;
}

std::size_t IniDocument::FindKey(std::size_t header, std::string_view key) const {
  std::string_view want = Trim(key);
  std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    auto kv = KeyValue(lines_[i].text);
    if (kv && EqualNoCase(kv->first, want)) return i;
  }
  return std::string::npos;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  std::size_t h = FindSection(section);
  if (h == std::string::npos) return std::nullopt;
  std::size_t k = FindKey(h, key);
  if (k == std::string::npos) return std::nullopt;
  // Quotes come off only on reading; Set stores the value as given. FindKey returns only lines
  // that KeyValue accepts, so the result can be dereferenced.
  return std::string(Unquote(KeyValue(lines_[k].text)->second));
}

bool IniDocument::HasSection(std::string_view section) const { return FindSection(section) != std::string::npos; }

namespace {

// Adds name to names unless a name equal to it without regard to ASCII case is there.
void AddDistinct(std::vector<std::string>& names, std::unordered_set<std::string>& seen, std::string_view name) {
  // The set holds the upper-case form for comparing, while the list keeps the spelling met first.
  if (seen.insert(ToUpperAscii(name)).second) names.emplace_back(name);
}

}  // namespace

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Line& l : lines_) {
    if (auto name = HeaderName(l.text)) AddDistinct(names, seen, *name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  std::size_t h = FindSection(section);
  if (h == std::string::npos) return keys;
  std::size_t end = SectionEnd(h);
  for (std::size_t i = h + 1; i < end; ++i) {
    if (auto kv = KeyValue(lines_[i].text)) AddDistinct(keys, seen, kv->first);
  }
  return keys;
}

// Tells whether the line Set would write reads back as the same section and key. A line break
// would split it, a leading ';' would make it a comment, a leading '[' could make it a header, and
// a key "a=b" with the value "c" would read back as key "a" with value "b=c". An empty key passes,
// which AddSection relies on.
bool IniDocument::CanStore(std::string_view section, std::string_view key, std::string_view value) {
  auto breaksLine = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
  std::string_view k = Trim(key);
  if (breaksLine(section) || breaksLine(key) || breaksLine(value)) return false;
  if (FindCharDbcs(section, ']') != std::string_view::npos) return false;
  return k.empty() || (k.front() != ';' && k.front() != '[' && FindCharDbcs(k, '=') == std::string_view::npos);
}

std::size_t IniDocument::AddSection(std::string_view section) {
  std::size_t h = FindSection(section);
  // Returns the index of a section that is already there, or npos when the name cannot be stored.
  if (h != std::string::npos || !CanStore(section, "", "")) return h;
  // A last line without its end gets one before the new section follows it.
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = "\r\n";
  std::string header = "[";
  header.append(Trim(section)).append("]");
  lines_.push_back({header, "\r\n"});
  return lines_.size() - 1;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!CanStore(section, key, value)) return false;
  std::string text = std::string(Trim(key)) + "=" + std::string(value);
  std::size_t h = FindSection(section);
  if (h == std::string::npos) {
    // This cannot fail here, since the section name passed CanStore above. The new header is the
    // last line, so the key appended next falls under it.
    AddSection(section);
    lines_.push_back({text, "\r\n"});
    return true;
  }
  std::size_t k = FindKey(h, key);
  if (k != std::string::npos) {
    // The key keeps its place and its line end, but the line is rewritten whole, so the old
    // spacing around '=' is lost.
    lines_[k].text = text;
    if (lines_[k].end.empty()) lines_[k].end = "\r\n";
    return true;
  }
  // A new key goes after the section's last non-blank line.
  std::size_t pos = SectionEnd(h);
  while (pos > h + 1 && Trim(lines_[pos - 1].text).empty()) --pos;
  // With a header at 0, a key at 1, a blank line at 2 and the next header at 3, pos goes from 3 to
  // 2 and the blank line stays between the sections. pos is at least h + 1, so the line before it
  // exists; without an end it would run together with the new key.
  if (lines_[pos - 1].end.empty()) lines_[pos - 1].end = "\r\n";
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), Line{text, "\r\n"});
  return true;
}

// Removes only the first line with this key; a later duplicate in the section then becomes the one
// Get finds.
void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  std::size_t h = FindSection(section);
  if (h == std::string::npos) return;
  std::size_t k = FindKey(h, key);
  if (k != std::string::npos) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k));
}

void IniDocument::DeleteSection(std::string_view section) {
  std::size_t h = FindSection(section);
  if (h == std::string::npos) return;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(h),
               lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(h)));
}

// Asks match once for each header, so unlike DeleteSection it also reaches repeated sections.
// Lines before the first header are kept.
std::size_t IniDocument::DeleteSectionsIf(const std::function<bool(std::string_view)>& match) {
  std::size_t deleted = 0;
  bool dropping = false;
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  for (Line& l : lines_) {
    if (auto name = HeaderName(l.text)) {
      dropping = match(*name);
      deleted += dropping ? 1 : 0;
    }
    if (!dropping) kept.push_back(std::move(l));
  }
  lines_ = std::move(kept);
  return deleted;
}

std::string IniDocument::Text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += l.end;
  }
  return out;
}

bool IniDocument::Save(std::string_view path) const { return WriteFileSafely(path, Text()); }

namespace {

// Copies names, each zero-terminated, and a final zero byte. A list that does not fit
// is cut inside its last name (at a character boundary) and ends with two zero bytes;
// the result is then size - 2, so that the caller can tell.
unsigned CopyNameList(const std::vector<std::string>& names, char* buf, unsigned size) {
  std::string list;
  for (const std::string& n : names) list.append(n).push_back('\0');
  // The names "ab" and "c" take 5 bytes with their zeros, so they need a size of 6 and give 5.
  // With a size of 5 the buffer holds "ab" followed by zeros and the result is 3.
  if (list.size() + 1 <= size) {
    std::memcpy(buf, list.data(), list.size());
    buf[list.size()] = '\0';
    // An empty list writes no zero of its own, so this byte gives it the double zero that ends a
    // list.
    if (list.size() + 1 < size) buf[list.size() + 1] = '\0';
    return static_cast<unsigned>(list.size());
  }
  std::memset(buf, 0, size);
  // A size of 1 has no room for a name, and size - 2 would wrap around.
  if (size < 2) return 0;
  std::size_t room = size - 2, pos = 0;
  for (const std::string& n : names) {
    std::string_view part = CutAtCharBoundary(n, room - pos);
    std::memcpy(buf + pos, part.data(), part.size());
    pos += part.size() + 1;
    // pos can end one past room, because it also counts the zero after a name; going on would make
    // room - pos wrap to a huge length.
    if (pos >= room) break;
  }
  return size - 2;
}

}  // namespace

unsigned GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, unsigned size,
                                 const char* file) {
  if (!buf || size == 0) return 0;
  IniDocument doc = IniDocument::Load(file ? file : "");
  // A null section asks for the names of all sections, and a null key for the keys of the section.
  if (!section) return CopyNameList(doc.Sections(), buf, size);
  if (!key) return CopyNameList(doc.Keys(section), buf, size);
  std::optional<std::string> v = doc.Get(section, key);
  // The view points into v or def, so v has to stay alive until the copy is done. The default
  // loses its trailing blanks; a value from the file was already trimmed.
  std::string_view value = v ? std::string_view(*v) : TrimEnd(def ? def : "");
  // A value that does not fit is cut at a character boundary, the byte a cut
  // character leaves is zero, and the result is size - 1, so that the caller can tell.
  std::size_t copied = CopyCut(buf, size, value);
  if (copied >= value.size()) return static_cast<unsigned>(copied);
  std::memset(buf + copied, 0, size - copied);
  return size - 1;
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  if (!section || !key) return def;
  std::optional<std::string> v = IniDocument::Load(file ? file : "").Get(section, key);
  if (!v) return def;
  // The default stands in only for a missing key: "12px" gives 12, and a value without leading
  // digits gives 0.
  return static_cast<int>(std::strtol(v->c_str(), nullptr, 10));
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !file) return false;
  return EditIniFile(file, [&](IniDocument& doc) {
    // A null key deletes the whole section and a null value deletes the key. Both count as success
    // when there was nothing to delete; only a refused Set returns false and leaves the file
    // unsaved.
    if (!key) {
      doc.DeleteSection(section);
    } else if (!value) {
      doc.DeleteKey(section, key);
    } else {
      return doc.Set(section, key, value);
    }
    return true;
  });
}

bool EditIniFile(std::string_view path, const std::function<bool(IniDocument&)>& edit) {
  // The lock has to be taken before the read and last until after the save. Otherwise two edits
  // could start from the same text and the later save would undo the earlier one.
  FileEditLock lock(path);
  if (!lock.locked()) return false;
  std::optional<std::string> text = ReadWholeFile(path);
  // A file that is there but cannot be read is never replaced by one holding only the edit.
  if (!text && PathExists(path)) return false;
  IniDocument doc = text ? IniDocument::Parse(*text) : IniDocument();
  // An edit that returns false skips the save, so the file stays as it was even if the document in
  // memory was changed.
  return edit(doc) && doc.Save(path);
}

std::optional<std::string> ReadProfileString(std::string_view file, std::string_view section, std::string_view key) {
  return IniDocument::Load(file).Get(section, key);
}

}  // namespace qbase
