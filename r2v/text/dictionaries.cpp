/*
 * Keeps the word lists and character costs by which recognised words are matched and corrected.
 * rastTextWordInit resets the costs, applies the similarity file, reads the dictionaries not yet
 * loaded and sorts the main store, an order wordBestMatch relies on. A word is tried against the
 * main store, exactly and then by weighted edit distance, and next against the user dictionaries
 * in the same two steps. Learned words live in memory until rastTextWordSave writes them. All
 * calls share this state without locking, so set-up, matching and learning must not overlap.
 */
#include "text/dictionaries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <list>
#include <new>
#include <vector>

#include "r2v/rasticr.h"

namespace {

// hasClass must agree with word: when it is false, ExactUser compares plain strings and would take
// a class code for an ordinary character.
struct WordEntry {
  std::string word;
  bool hasClass = false;
};
// The name is the file's path and the key for finding the dictionary. Words keep file order with
// learned ones at the end, and are saved in that order.
struct UserDictionary {
  std::string name;
  std::vector<WordEntry> words;
};

// Costs are indexed by the unsigned byte: recognised words hold Shift-JIS bytes above 127,
// which keep the default costs.
struct Costs {
  std::uint8_t del[256] = {}, ins[256] = {};
  // The first index is the recognised character, the second the dictionary's, so a change may cost
  // less one way than the other.
  std::uint8_t change[256][256] = {};
  char bestLetter[256] = {}, bestDigit[256] = {};
};

Costs gCosts;  // all zero before the first set-up
// Slot k holds the words of k characters, sorted at the end of each set-up for the search by
// halves.
std::array<std::vector<std::string>, kLongestWord> gMain;
std::list<UserDictionary> gUser;  // newest first
std::string gTrainingPath;
// Paths already read; a set-up skips them so that their words are not added twice.
std::vector<std::string> gLoaded;

// Where char is signed, byte 130 would otherwise index a table at -126.
inline unsigned U(char c) { return static_cast<unsigned char>(c); }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool InClass(char code, char c) {
  return code == kAnyChar || (code == kAnyLetter && IsLetter(c)) || (code == kAnyDigit && IsDigit(c));
}
bool IsClassCode(char c) { return c == kAnyLetter || c == kAnyChar || c == kAnyDigit; }

// "\a", "\d", "\c" become class codes.
std::string WithClassCodes(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end, or before any other character, is kept as it stands.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'a' || s[i + 1] == 'd' || s[i + 1] == 'c')) {
      out.push_back(s[i + 1] == 'a' ? kAnyLetter : s[i + 1] == 'd' ? kAnyDigit : kAnyChar);
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}
// Undoes WithClassCodes, so that a saved word reads back with the same codes.
std::string WithEscapes(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == kAnyLetter) out += "\\a";
    else if (c == kAnyDigit) out += "\\d";
    else if (c == kAnyChar) out += "\\c";
    else out.push_back(c);
  }
  return out;
}

// Must run after every change to the cost table, since the class columns are computed from the
// letter and digit columns. A class costs as much as its cheapest member: by default '8' becomes B
// for 20, so '8' against any letter costs 20 too.
void Derive() {
  for (unsigned x = 0; x < 256; ++x) {
    gCosts.change[x][x] = 0;
    gCosts.change[x][U(kAnyChar)] = 0;
    char digit = '0', letter = 'A';
    // The strict comparison keeps the first of equal costs, so a character without a cheaper digit
    // gets '0'.
    for (char d = '0'; d <= '9'; ++d)
      if (gCosts.change[x][U(d)] < gCosts.change[x][U(digit)]) digit = d;
    for (char l = 'A'; l <= 'Z'; ++l)
      if (gCosts.change[x][U(l)] < gCosts.change[x][U(letter)]) letter = l;
    gCosts.bestDigit[x] = digit;
    gCosts.bestLetter[x] = letter;
    gCosts.change[x][U(kAnyDigit)] = gCosts.change[x][U(digit)];
    gCosts.change[x][U(kAnyLetter)] = gCosts.change[x][U(letter)];
  }
}

void SetPair(char a, char b, int cost) { gCosts.change[U(a)][U(b)] = gCosts.change[U(b)][U(a)] = static_cast<std::uint8_t>(cost); }

// The first line-separated words of a dictionary file's text.
std::vector<std::string> DictionaryWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // A last line without a newline still counts; pos then lands past the end and stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos) continue;
    // Only the first word of a line is taken: "CAT noun" yields CAT. Treating a carriage return as
    // a blank keeps it out of the word.
    std::size_t b = line.find_first_of(" \t\r", a);
    words.push_back(WithClassCodes(line.substr(a, b == std::string::npos ? std::string::npos : b - a)));
  }
  return words;
}

// Creates the dictionary when the name is new. The list keeps the returned reference valid while
// others are added, until DropUser removes this one.
UserDictionary& User(const std::string& name) {
  for (UserDictionary& d : gUser)
    if (d.name == name) return d;
  gUser.push_front({name, {}});
  return gUser.front();
}
void DropUser(const std::string& name) {
  gUser.remove_if([&](const UserDictionary& d) { return d.name == name; });
}

// Reads a whole file opened for reading and appending (a missing one is created empty).
bool ReadOrCreate(const std::string& path, std::string* text) {
  std::FILE* f = std::fopen(path.c_str(), "a+");
  if (!f) return false;
  // In append mode the C library may start reading at either end of the file, so the position is
  // set explicitly.
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text->append(buffer, n);
  std::fclose(f);
  return true;
}

// Distance with the punctuation rule: a trailing ".", "," or "-" may be left off for 0.1.
float Distance(const std::string& w, const std::string& c, std::string* corrected, float cutoff) {
  std::string best;
  float d = wordEditDistance(w, c, &best, cutoff);
  if (!w.empty() && (w.back() == '.' || w.back() == ',' || w.back() == '-')) {
    std::string shorter;
    // "CAT." against CAT costs 100 by default when the mark is dropped as a character, but 0.1
    // here. The mark is put back, giving "CAT.", and the 0.1 lets an entry that has the mark
    // itself win.
    float e = wordEditDistance(w.substr(0, w.size() - 1), c, &shorter, cutoff) + 0.1f;
    if (e < d) {
      d = e;
      best = shorter + w.back();
    }
  }
  if (corrected) *corrected = best;
  return d;
}

// The cost is spread over the word's length: 20 on four characters is 5 each, giving 95. Fractions
// are cut off, so 0.1 still gives 100, and the cut-off value 32767 ends at 0.
int Similarity(float cost, std::size_t length) {
  int v = 100 - static_cast<int>(std::trunc(cost / static_cast<float>(std::max<std::size_t>(length, 1))));
  return std::max(v, 0);
}

// Entry matches w where w's class codes stand for any character of their class.
int CompareWithClasses(const std::string& w, const std::string& entry) {
  // Zero means equal over the shared length, which is a full match only because the main search
  // passes words of one length. Bytes compare as unsigned, the order in which std::sort leaves
  // strings.
  for (std::size_t i = 0; i < w.size() && i < entry.size(); ++i) {
    if (IsClassCode(w[i]) && InClass(w[i], entry[i])) continue;
    if (w[i] != entry[i]) return U(w[i]) < U(entry[i]) ? -1 : 1;
  }
  return 0;
}

// The user entry matches w exactly, its class codes standing for characters of w.
bool ExactUser(const WordEntry& e, const std::string& w) {
  // Equal sizes are required first, as the loop below indexes both strings with one counter.
  if (e.word.size() != w.size()) return false;
  if (!e.hasClass) return e.word == w;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (!(IsClassCode(e.word[i]) ? InClass(e.word[i], w[i]) : e.word[i] == w[i])) return false;
  return true;
}

// Exact match in the user dictionaries: 0, 0.1 for a trailing punctuation mark, or -1.
float ExactUserCost(const std::string& w) {
  for (const UserDictionary& d : gUser)
    for (const WordEntry& e : d.words) {
      // The first hit ends the search, even if a later entry would match at 0: both costs come out
      // as similarity 100.
      if (ExactUser(e, w)) return 0;
      if (!w.empty() && (w.back() == '.' || w.back() == ',' || w.back() == '-') &&
          ExactUser(e, w.substr(0, w.size() - 1)))
        return 0.1f;
    }
  return -1;
}

}  // namespace

void wordResetCosts() {
  gCosts = Costs{};
  for (unsigned c = 0; c < 256; ++c) {
    // One change at 90 is cheaper than a drop plus an addition at 200, so single misreadings line
    // up character by character.
    gCosts.del[c] = gCosts.ins[c] = 100;
    for (unsigned d = 0; d < 256; ++d) gCosts.change[c][d] = 90;
  }
  gCosts.del[U(' ')] = gCosts.ins[U(' ')] = 10;
  const struct {
    char a, b;
    int cost;
  } pairs[] = {{'4', 'A', 50}, {'8', 'B', 20}, {'6', 'C', 50}, {'0', 'D', 30}, {'5', 'F', 80}, {'6', 'G', 60},
               {'1', 'I', 10}, {'5', 'K', 80}, {'0', 'O', 0},  {'9', 'P', 60}, {'5', 'S', 20}, {'6', 'S', 70},
               {'7', 'T', 50}, {'4', 'X', 80}, {'7', 'Y', 80}, {'2', 'Z', 20}, {'Y', 'V', 80}, {'.', '-', 10}};
  for (const auto& p : pairs) SetPair(p.a, p.b, p.cost);
  gCosts.change[U('|')][U('1')] = 0;
  gCosts.change[U('|')][U('I')] = 0;
  Derive();
}

// Lines take effect in order, so a general \c line has to come before the particular ones it would
// otherwise overwrite. Lines of no known form are passed over.
void wordApplySimilarity(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos), line;
    pos = end + 1;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ' ') {
        line.push_back('\x02');  // a blank character, kept through the removal of blanks
        ++i;
      } else if (raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\r') {
        line.push_back(raw[i]);
      }
    }
    // Each class becomes one character here, which is what lets the tests below look at fixed
    // positions: S(\d,A)=40 has its comma at 3 and its number at 7.
    line = WithClassCodes(line);
    for (char& c : line)
      if (c == '\x02') c = ' ';
    if (std::any_of(line.begin(), line.end(), [](char c) { return U(c) > 127; })) continue;
    // The file states similarity and the tables hold cost: 95 becomes 5. A missing or unreadable
    // number counts as 0 and so costs 100.
    auto number = [&](std::size_t at) {
      int v = at < line.size() ? std::atoi(line.c_str() + at) : 0;
      return 100 - std::clamp(v, 0, 100);
    };
    if (line.size() >= 7 && line[0] == 'S' && line[1] == '(' && line[3] == ',' && line[5] == ')' && line[6] == '=') {
      const char a = line[2], b = line[4];
      const int cost = number(7);
      if (a == kAnyChar && b == kAnyChar) {
        for (auto& row : gCosts.change) std::fill(std::begin(row), std::end(row), static_cast<std::uint8_t>(cost));
        // The fill also covered each character against itself, which must stay free.
        for (unsigned x = 0; x < 256; ++x) gCosts.change[x][x] = 0;
      } else if (a == kAnyChar || b == kAnyChar) {
        const char other = a == kAnyChar ? b : a;
        for (unsigned x = 0; x < 128; ++x)
          if (x != U(other)) SetPair(static_cast<char>(x), other, cost);
      } else {
        SetPair(a, b, cost);
      }
    } else if (line.size() >= 5 && (line[0] == 'D' || line[0] == 'I') && line[1] == '(' && line[3] == ')' &&
               line[4] == '=') {
      std::uint8_t* table = line[0] == 'D' ? gCosts.del : gCosts.ins;
      const auto cost = static_cast<std::uint8_t>(number(5));
      if (line[2] == kAnyChar)
        std::fill(table, table + 256, cost);
      else
        table[U(line[2])] = cost;
    }
  }
  Derive();
}

// Cell (i, j) holds the cheapest way to turn the first i characters of w into the first j of c,
// with the step that led there; the walk back over these steps yields the corrected word.
float wordEditDistance(const std::string& w, const std::string& c, std::string* corrected, float cutoff) {
  const std::size_t m = w.size(), n = c.size();
  if (m >= kLongestWord || n >= kLongestWord) return 32767;
  struct Cell {
    float cost;
    std::uint8_t di, dj;
  };
  std::vector<Cell> t((m + 1) * (n + 1));
  auto at = [&](std::size_t i, std::size_t j) -> Cell& { return t[i * (n + 1) + j]; };
  at(0, 0) = {0, 0, 0};
  for (std::size_t i = 1; i <= m; ++i) at(i, 0) = {at(i - 1, 0).cost + gCosts.del[U(w[i - 1])], 1, 0};
  for (std::size_t j = 1; j <= n; ++j) at(0, j) = {at(0, j - 1).cost + gCosts.ins[U(c[j - 1])], 0, 1};
  for (std::size_t i = 1; i <= m; ++i) {
    // The row's first cell counts too: a path may drop the word's first characters before
    // it meets the dictionary word's first one.
    bool below = at(i, 0).cost < cutoff;
    for (std::size_t j = 1; j <= n; ++j) {
      const float change = at(i - 1, j - 1).cost + gCosts.change[U(w[i - 1])][U(c[j - 1])];
      const float drop = at(i - 1, j).cost + gCosts.del[U(w[i - 1])];
      const float add = at(i, j - 1).cost + gCosts.ins[U(c[j - 1])];
      // On equal costs an addition wins over a drop, and either wins over a change. This decides
      // which path, and so which corrected text, is produced.
      if (drop < add)
        at(i, j) = change < drop ? Cell{change, 1, 1} : Cell{drop, 1, 0};
      else
        at(i, j) = change < add ? Cell{change, 1, 1} : Cell{add, 0, 1};
      below = below || at(i, j).cost < cutoff;
    }
    // Costs are never negative, so once a whole row is at or above the cut-off the result cannot
    // fall below it. The corrected text is left untouched in that case.
    if (!below) return 32767;
  }
  if (corrected) {
    std::vector<std::pair<std::size_t, std::size_t>> path;
    for (std::size_t i = m, j = n; i > 0 || j > 0;) {
      path.push_back({i, j});
      const Cell& cell = at(i, j);
      if (cell.di == 0 && cell.dj == 0) break;
      i -= cell.di;
      j -= cell.dj;
    }
    corrected->clear();
    // The path was collected from the end, so it is read backwards. Each step that advances in c
    // writes one character and a drop writes none, which gives the result c's length. B00K against
    // BOOK costs 0 and yields BOOK.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      const auto [i, j] = *it;
      const Cell& cell = at(i, j);
      if (cell.di == 1 && cell.dj == 1) {
        const char wi = w[i - 1], cj = c[j - 1];
        char out = cj;
        if (wi == cj) out = wi;
        else if (cj == kAnyLetter) out = IsLetter(wi) ? wi : gCosts.bestLetter[U(wi)];
        else if (cj == kAnyDigit) out = IsDigit(wi) ? wi : gCosts.bestDigit[U(wi)];
        else if (cj == kAnyChar) out = wi;
        corrected->push_back(out);
      } else if (cell.dj == 1) {
        // Nothing was read for this place, so a class has no character to offer.
        corrected->push_back(IsClassCode(c[j - 1]) ? '?' : c[j - 1]);
      }
    }
  }
  return at(m, n).cost;
}

int wordBestMatch(const std::string& w, std::string* best) {
  best->clear();
  const std::size_t L = w.size();
  if (L == 0 || L >= kLongestWord) return 0;
  // Exact form in the main store.
  const std::vector<std::string>& words = gMain[L];
  // An exact hit answers without any distance. The word itself is returned, since entries may
  // match through class codes in w.
  std::size_t lo = 0, hi = words.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int cmp = CompareWithClasses(w, words[mid]);
    if (cmp == 0) {
      *best = w;
      return 100;
    }
    if (cmp < 0) hi = mid;
    else lo = mid + 1;
  }
  float B = 32767;
  std::string candidate;
  // Main words of the same length up to three longer are tried. B shrinks with each better entry
  // and cuts later tables short; below 0.001 nothing better is worth seeking.
  for (std::size_t k = L; k <= L + 3 && k < kLongestWord && B >= 0.001f; ++k)
    for (const std::string& entry : gMain[k]) {
      const float d = Distance(w, entry, &candidate, B);
      if (d < B) {
        B = d;
        *best = candidate;
      }
      if (B < 0.001f) break;
    }
  if (B < 0.001f) return Similarity(B, L);
  const float exact = ExactUserCost(w);
  if (exact >= 0) {
    *best = w;
    return Similarity(exact, L);
  }
  float U2 = 32767;
  std::string userBest;
  for (const UserDictionary& d : gUser) {
    for (const WordEntry& e : d.words) {
      if (U2 < 0.001f) break;
      // The length limit of three applies only once some entry has given a distance, so a user
      // word of quite another length can still be the answer when it is the first.
      if (U2 < 32767 && (e.word.size() > L + 3 || e.word.size() + 3 < L)) continue;
      const float cost = Distance(w, e.word, &candidate, U2);
      if (cost < U2) {
        U2 = cost;
        userBest = candidate;
      }
    }
  }
  // A tie goes to the main store. With no candidate at all both are 32767, and the answer is 0
  // with an empty best.
  if (U2 >= B) return Similarity(B, L);
  *best = userBest;
  return Similarity(U2, L);
}

int wordLearn(std::string word, const std::string& path) {
  if (path.empty()) return 0;
  UserDictionary& d = User(path);
  if (word.empty()) return 1;
  if (word.back() == '.' || word.back() == ',' || word.back() == '-') word.pop_back();
  if (word.empty()) return 1;
  // An entry with class codes also covers the word: with A\d present, A7 is not added.
  for (const WordEntry& e : d.words)
    if (ExactUser(e, word)) return 1;
  WordEntry e{WithClassCodes(word), false};
  e.hasClass = std::any_of(e.word.begin(), e.word.end(), IsClassCode);
  d.words.push_back(std::move(e));
  return 1;
}

const std::string& wordTrainingPath() { return gTrainingPath; }

int rastTextWordInit(std::int32_t count, char** names, std::int32_t* errorFlags, std::int32_t trainIndex,
                     const char* simFileName) {
  try {
    // A count of zero or less unloads every dictionary but leaves the cost tables as they are.
    if (count <= 0) {
      for (auto& words : gMain) words.clear();
      gUser.clear();
      gTrainingPath.clear();
      gLoaded.clear();
      return 0;
    }
    // The costs start afresh at each set-up, so similarity files do not add up. One that cannot be
    // opened leaves the defaults and does not alter the answer.
    wordResetCosts();
    if (simFileName && *simFileName) {
      std::string text;
      if (std::FILE* f = std::fopen(simFileName, "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
        wordApplySimilarity(text);
      }
    }
    int answer = 0;
    std::vector<std::string> now;
    for (std::int32_t i = 0; i < count; ++i) {
      if (errorFlags) errorFlags[i] = 0;
      const std::string path = names && names[i] ? names[i] : "";
      const bool loaded = std::find(gLoaded.begin(), gLoaded.end(), path) != gLoaded.end();
      // A loaded path is read again only when it now becomes the training dictionary, because its
      // words must then stand in a user dictionary to be extended and saved.
      if (loaded && !(i == trainIndex && path != gTrainingPath)) {
        now.push_back(path);
        continue;
      }
      if (loaded) DropUser(path);
      std::string text;
      if (path.empty() || !ReadOrCreate(path, &text)) {
        // A dictionary that could not be read stays off the loaded list, so the next set-up
        // tries it again and reports it again instead of skipping it as read.
        if (errorFlags) errorFlags[i] = 1;
        answer = 1;
        continue;
      }
      now.push_back(path);
      const std::vector<std::string> words = DictionaryWords(text);
      if (i == trainIndex) {
        UserDictionary& d = User(path);
        for (const std::string& w : words)
          d.words.push_back({w, std::any_of(w.begin(), w.end(), IsClassCode)});
        gTrainingPath = path;
      } else {
        for (const std::string& w : words)
          if (w.size() < kLongestWord) gMain[w.size()].push_back(w);
      }
    }
    for (auto& words : gMain) std::sort(words.begin(), words.end());
    // User words of paths no longer listed go away, and the training path is cleared with them so
    // that a save does not write to it.
    for (const std::string& old : gLoaded)
      if (std::find(now.begin(), now.end(), old) == now.end()) {
        DropUser(old);
        if (old == gTrainingPath) gTrainingPath.clear();
      }
    gLoaded = now;
    return answer;
  } catch (const std::bad_alloc&) {
    return 2;
  }
}

int rastTextWordSave(std::int32_t* numOfWords) {
  if (numOfWords) *numOfWords = 0;
  if (gTrainingPath.empty()) return 0;
  std::FILE* f = std::fopen(gTrainingPath.c_str(), "w");
  // A file that cannot be written is a failure: answering success would lose the learned
  // words without a word.
  if (!f) return 1;
  bool failed = false;
  std::int32_t n = 0;
  for (const UserDictionary& d : gUser) {
    if (d.name != gTrainingPath) continue;
    for (const WordEntry& e : d.words) {
      if (std::fprintf(f, "%s\n", WithEscapes(e.word).c_str()) < 0) failed = true;
      ++n;
    }
  }
  failed = std::ferror(f) != 0 || failed;
  // fclose stands first so that it runs even after an earlier failure; buffered text may fail to
  // reach the disk only at this point.
  failed = std::fclose(f) != 0 || failed;
  if (numOfWords) *numOfWords = n;
  return failed ? 1 : 0;
}
