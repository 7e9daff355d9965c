#include "qbase/profile.h"

#include <cstdlib>
#include <cstring>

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

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// The section name of a header line "[name]", or nullopt for any other line.
std::optional<std::string_view> HeaderName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  std::size_t close = FindCharDbcs(t, ']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// Splits "key=value" at the first '='; nullopt for comments and lines without one.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return std::nullopt;
  std::size_t eq = FindCharDbcs(t, '=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
}

}  // namespace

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
  return text ? Parse(*text) : IniDocument();
}

std::size_t IniDocument::FindSection(std::string_view section) const {
  std::string_view want = Trim(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = HeaderName(lines_[i].text);
    if (name && EqualNoCase(*name, want)) return i;
  }
  return std::string::npos;
}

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
  return std::string(Unquote(KeyValue(lines_[k].text)->second));
}

bool IniDocument::HasSection(std::string_view section) const { return FindSection(section) != std::string::npos; }

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Line& l : lines_) {
    auto name = HeaderName(l.text);
    if (!name) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || EqualNoCase(n, *name);
    if (!seen) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  std::size_t h = FindSection(section);
  if (h == std::string::npos) return keys;
  std::size_t end = SectionEnd(h);
  for (std::size_t i = h + 1; i < end; ++i) {
    auto kv = KeyValue(lines_[i].text);
    if (!kv) continue;
    bool seen = false;
    for (const auto& k : keys) seen = seen || EqualNoCase(k, kv->first);
    if (!seen) keys.emplace_back(kv->first);
  }
  return keys;
}

std::size_t IniDocument::AddSection(std::string_view section) {
  std::size_t h = FindSection(section);
  if (h != std::string::npos) return h;
  // A last line without its end gets one before the new section follows it.
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = "\r\n";
  std::string header = "[";
  header.append(Trim(section)).append("]");
  lines_.push_back({header, "\r\n"});
  return lines_.size() - 1;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = std::string(Trim(key)) + "=" + std::string(value);
  std::size_t h = FindSection(section);
  if (h == std::string::npos) {
    AddSection(section);
    lines_.push_back({text, "\r\n"});
    return;
  }
  std::size_t k = FindKey(h, key);
  if (k != std::string::npos) {
    lines_[k].text = text;
    if (lines_[k].end.empty()) lines_[k].end = "\r\n";
    return;
  }
  // A new key goes after the section's last non-blank line.
  std::size_t pos = SectionEnd(h);
  while (pos > h + 1 && Trim(lines_[pos - 1].text).empty()) --pos;
  if (lines_[pos - 1].end.empty()) lines_[pos - 1].end = "\r\n";
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), Line{text, "\r\n"});
}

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

unsigned CopyNameList(const std::vector<std::string>& names, char* buf, unsigned size) {
  if (size == 0) return 0;
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  // Names are copied while they fit whole, leaving room for the final zero byte.
  unsigned pos = 0;
  for (const std::string& n : names) {
    if (pos + n.size() + 1 > size - 1) {
      std::size_t room = size - 1 - pos;
      if (room > 1) pos += static_cast<unsigned>(CopyCut(buf + pos, room, n)) + 1;
      break;
    }
    std::memcpy(buf + pos, n.c_str(), n.size() + 1);
    pos += static_cast<unsigned>(n.size()) + 1;
  }
  buf[pos] = '\0';
  return pos;
}

}  // namespace

unsigned GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, unsigned size,
                                 const char* file) {
  if (!buf || size == 0) return 0;
  IniDocument doc = IniDocument::Load(file ? file : "");
  if (!section) return CopyNameList(doc.Sections(), buf, size);
  if (!key) return CopyNameList(doc.Keys(section), buf, size);
  std::optional<std::string> v = doc.Get(section, key);
  std::string_view value = v ? std::string_view(*v) : Trim(def ? def : "");
  return static_cast<unsigned>(CopyCut(buf, size, value));
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  if (!section || !key) return def;
  std::optional<std::string> v = IniDocument::Load(file ? file : "").Get(section, key);
  if (!v) return def;
  return static_cast<int>(std::strtol(v->c_str(), nullptr, 10));
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !file) return false;
  return EditIniFile(file, [&](IniDocument& doc) {
    if (!key) {
      doc.DeleteSection(section);
    } else if (!value) {
      doc.DeleteKey(section, key);
    } else {
      doc.Set(section, key, value);
    }
    return true;
  });
}

bool EditIniFile(std::string_view path, const std::function<bool(IniDocument&)>& edit) {
  FileEditLock lock(path);
  if (!lock.locked()) return false;
  std::optional<std::string> text = ReadWholeFile(path);
  // A file that is there but cannot be read is never replaced by one holding only the edit.
  if (!text && PathExists(path)) return false;
  IniDocument doc = text ? IniDocument::Parse(*text) : IniDocument();
  return edit(doc) && doc.Save(path);
}

std::optional<std::string> ReadProfileString(std::string_view file, std::string_view section, std::string_view key) {
  return IniDocument::Load(file).Get(section, key);
}

}  // namespace qbase
