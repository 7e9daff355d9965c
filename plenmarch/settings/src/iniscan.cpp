/*
 * Splits a settings file into sections and keys in one pass and answers lookups through two hash
 * maps that hold positions, not text. Load puts a position into a map just before it appends the
 * entry to its vector, so maps and vectors must stay in step. Find, Get and LineOf upper-case
 * their arguments as Load did the names, which makes them ignore ASCII case. TakeNotes hands the
 * remarks out and empties the list, so remarks added through Note must come before it.
 */
#include "iniscan.h"

#include <algorithm>
#include <climits>

#include "qbase/cp932.h"
#include "qbase/files.h"

namespace plenmarch {
namespace {

// More remarks than these on one file (random bytes) end in one line that counts the rest.
constexpr std::size_t kNotesShown = 10;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Upper(std::string_view s) { return qbase::ToUpperAscii(s); }

// A name as a message shows it: at most 40 bytes.
std::string Quoted(std::string_view s) {
  const std::string_view cut = qbase::CutAtCharBoundary(s, 40);
  return std::string(cut) + (cut.size() < s.size() ? "..." : "");
}

}  // namespace

void IniScan::Note(int line, const std::string& text) { notes_.push_back({file_, line, text}); }

IniScan IniScan::Load(const std::string& file) {
  IniScan scan;
  scan.file_ = file;
  std::string_view text;
  // The views text, raw and line point into this string, so it must live until the loop ends; what
  // is kept is copied. A failed read leaves text empty and gives a scan without sections or notes.
  const std::optional<std::string> whole = qbase::ReadWholeFile(file);
  if (whole) text = *whole;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone;
  bool currentIsFirst = false;
  auto note = [&scan](int line, const std::string& what) { scan.Note(line, what); };
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    // CR LF counts as one line end, and so does a lone CR or LF. Taken apart, the pair would add
    // an empty line and shift the later line numbers.
    if (text.substr(0, 2) == "\r\n")
      text.remove_prefix(2);
    else if (!text.empty())
      text.remove_prefix(1);
    ++number;
    const std::string_view line = Trimmed(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // In CP932 the second byte of a character can be 0x5D, the code of "]", so a plain byte
      // search could end the name too early.
      const std::size_t close = qbase::FindCharDbcs(line, ']');
      if (close == std::string_view::npos) {
        note(number, "section header without \"]\": " + Quoted(line) + " (the keys after it are not read)");
        current = kNone;
        continue;
      }
      const std::string name(Trimmed(line.substr(1, close - 1)));
      // An existing entry is left alone, so a repeated name still leads to its first section. The
      // repeat is appended to sections_ all the same, but without keys, since currentIsFirst turns
      // false.
      auto [at, added] = scan.sectionIndex_.emplace(Upper(name), scan.sections_.size());
      if (!added) note(number, "section [" + Quoted(name) + "] again (only its first place is read)");
      scan.sections_.push_back({name, number, {}});
      current = scan.sections_.size() - 1;
      currentIsFirst = added;
      continue;
    }
    const std::size_t eq = qbase::FindCharDbcs(line, '=');
    if (eq == std::string_view::npos) {
      note(number, "not a KEY=VALUE line (not read)");
      continue;
    }
    const std::string key(Trimmed(line.substr(0, eq)));
    if (current == kNone) {
      note(number, Quoted(key) + "= stands before any section (not read)");
      continue;
    }
    if (!currentIsFirst) continue;
    std::string_view value = Trimmed(line.substr(eq + 1));
    // At least two characters, or a lone quote would match itself as both ends and the length
    // minus 2 would wrap.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    Section& in = scan.sections_[current];
    // A name taken from one line holds no line break, so section "AB" with key "C" and section "A"
    // with key "BC" stay different entries.
    const auto [at, added] = scan.keyIndex_.emplace(Upper(in.name) + "\n" + Upper(key), in.keys.size());
    if (added) {
      in.keys.push_back({key, std::string(value), number});
    } else {
      // The profile functions take a key's first value; the later one would be lost unsaid.
      const Key& first = in.keys[at->second];
      note(number, Quoted(key) + " again in [" + Quoted(in.name) + "] (not read: the value of line " +
                       std::to_string(first.line) + " is taken)");
    }
  }
  return scan;
}

std::vector<SettingsNote> IniScan::TakeNotes() {
  std::stable_sort(notes_.begin(), notes_.end(), [](const SettingsNote& a, const SettingsNote& b) {
    return (a.line ? a.line : INT_MAX) < (b.line ? b.line : INT_MAX);
  });
  if (notes_.size() > kNotesShown) {
    // With 13 notes, 10 stay and an eleventh says "3 more lines not read". It is appended after
    // the sort and so ends the list.
    const std::size_t more = notes_.size() - kNotesShown;
    notes_.resize(kNotesShown);
    Note(0, std::to_string(more) + " more lines not read");
  }
  return std::move(notes_);
}

const IniScan::Section* IniScan::Find(const std::string& section) const {
  const auto at = sectionIndex_.find(Upper(section));
  return at == sectionIndex_.end() ? nullptr : &sections_[at->second];
}

std::optional<std::string> IniScan::Get(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  if (!s) return std::nullopt;
  const auto at = keyIndex_.find(Upper(section) + "\n" + Upper(key));
  if (at == keyIndex_.end()) return std::nullopt;
  return s->keys[at->second].value;
}

int IniScan::LineOf(const std::string& section, const std::string& key) const {
  const Section* s = Find(section);
  const auto at = keyIndex_.find(Upper(section) + "\n" + Upper(key));
  return s && at != keyIndex_.end() ? s->keys[at->second].line : 0;
}

}  // namespace plenmarch
