// The dictionary check of recognised lines: each word is matched against the dictionaries;
// a close match replaces it, a doubtful one is put to the word verify function, and a
// correction the user makes is learned into the training dictionary.
#include <algorithm>
#include <cmath>

#include "text/character_recognition.h"
#include "r2v/chardisplay.h"
#include "text/dictionaries.h"

namespace {

// Keeps words within the length that the verify function's buffer can return.
std::string Cut(const std::string& s) { return s.substr(0, std::min(s.size(), kLongestWord)); }

enum class Answer { kCancel, kIgnore, kAccept };

// Shows the word with a frame around it and asks the caller.
Answer VerifyWord(const std::string& word, const std::string& best, const std::string& display, std::string* final,
                  double angle, int similarity, const WordCheck& check, int* train, double height,
                  const std::array<double, 4>* corners) {
  // Without a verify function the proposed word stands, and train is cleared so that nothing is
  // learned unasked.
  if (!check.verify) {
    *final = display;
    *train = 0;
    return Answer::kAccept;
  }
  const std::size_t n = word.size();
  // Up to ten characters the size is 1.2 times the height; beyond that it grows with the word. A
  // height of 30 gives 36 for ten characters and 60 for eighteen.
  const int size = static_cast<int>(n <= 10 ? std::trunc(height * 1.2) : std::trunc(height * n / 9));
  gCharDisplay.unit = size;
  gCharDisplay.centreX = static_cast<std::int32_t>(std::trunc(corners[0][0] + corners[n - 1][1])) / 2;
  gCharDisplay.centreY = static_cast<std::int32_t>(std::trunc(corners[0][2] + corners[n - 1][3])) / 2;
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (std::size_t k = 0; k < n; ++k) {
    minX = std::min({minX, corners[k][0], corners[k][1]});
    maxX = std::max({maxX, corners[k][0], corners[k][1]});
    minY = std::min({minY, corners[k][2], corners[k][3]});
    maxY = std::max({maxY, corners[k][2], corners[k][3]});
  }
  // The frame lies 8 pixels outside the characters' corners, and the loops below draw its sides
  // two pixels thick.
  const int x0 = static_cast<int>(std::trunc(minX - 8)), x1 = static_cast<int>(std::trunc(maxX + 8));
  const int y0 = static_cast<int>(std::trunc(minY - 8)), y1 = static_cast<int>(std::trunc(maxY + 8));
  std::vector<gPoint> frame;
  for (int x = x0 + 2; x <= x1 - 3; ++x)
    for (int y : {y0, y0 + 1, y1, y1 - 1}) frame.push_back({double(x), double(y)});
  for (int y = y0; y <= y1 - 1; ++y)
    for (int x : {x0 + 2, x1 - 2, x0 + 1, x1 - 1}) frame.push_back({double(x), double(y)});
  // Only the address of the local vector is stored, so it must be taken back before this function
  // returns.
  gCharDisplay.points = frame.data();
  gCharDisplay.pointCount = static_cast<std::int32_t>(frame.size());
  // One byte more than the length announced to the verify function, and zeroed, so a text of full
  // length still ends in a zero.
  char buffer[kLongestWord + 1] = {};
  double turned = angle;
  const int answer = check.verify(word.c_str(), best.c_str(), display.c_str(), buffer, static_cast<int>(kLongestWord),
                                  &turned, similarity, gCharDisplayFunctions.showRaster,
                                  gCharDisplayFunctions.showPoints, train);
  gCharDisplay.points = nullptr;
  gCharDisplay.pointCount = 0;
  // Zero cancels, a negative answer ignores, and a positive one accepts the buffer's text. In the
  // first two cases the final word is not written.
  if (answer == 0) return Answer::kCancel;
  if (answer < 0) return Answer::kIgnore;
  *final = std::string(buffer, strnlen(buffer, kLongestWord));
  return Answer::kAccept;
}

}  // namespace

void textCheckWords(TextLines* lines, const WordCheck& check, double angle) {
  for (std::size_t l = 0; l < lines->strings.size(); ++l) {
    const std::string line = lines->strings[l];
    // Single characters are not checked, except a lone "?".
    if (line.size() < 2 && line != "?") continue;
    std::string output;
    // The unsure marks follow the words: a word the check changed is the dictionary's or the
    // user's and is sure.
    const std::vector<bool> read = l < lines->unsure.size() ? lines->unsure[l] : std::vector<bool>();
    std::vector<bool> unsure;
    for (std::size_t pos = 0; pos < line.size();) {
      if (line[pos] == ' ') {
        output.push_back(' ');
        unsure.push_back(false);
        ++pos;
        continue;
      }
      // For the last word find returns npos, which the minimum turns into the line's end.
      const std::size_t end = std::min(line.find(' ', pos), line.size());
      const std::string word = line.substr(pos, end - pos);
      std::string best;
      const int similarity = wordBestMatch(word, &best);
      // Below the low limit the dictionary word is too far off to propose, so the word as read is
      // offered instead.
      const std::string display = Cut(similarity < check.low ? word : best);
      int train = wordTrainingPath().empty() ? 0 : 1;
      std::string final = display;
      // A similarity equal to the high limit is still asked about; with a limit of 100 every word
      // is.
      if (similarity <= check.high) {
        switch (VerifyWord(word, best, display, &final, angle, similarity, check, &train, lines->heights[l],
                           &lines->corners[l][pos])) {
          case Answer::kCancel:
            // Cancelling empties this line, words already checked included, and all later ones.
            // Earlier lines keep their results.
            for (std::size_t rest = l; rest < lines->strings.size(); ++rest) lines->strings[rest].clear();
            for (std::size_t rest = l; rest < lines->unsure.size(); ++rest) lines->unsure[rest].clear();
            return;
          case Answer::kIgnore:
            // Ignoring throws away what the line has gathered so far, and the words after it are
            // still checked. The marks are cleared too, as they must match the output character
            // for character.
            final.clear();
            output.clear();
            unsure.clear();
            break;
          case Answer::kAccept: break;
        }
      }
      // The dictionary learns from a copy: the line keeps the punctuation the user typed.
      if (train && Cut(final) != display) wordLearn(final, wordTrainingPath());
      output += Cut(final);
      for (std::size_t b = 0; b < Cut(final).size(); ++b)
        unsure.push_back(Cut(final) == word && pos + b < read.size() && read[pos + b]);
      pos = end;
    }
    lines->strings[l] = output;
    // There may be fewer mark lists than lines, so a line without one gets none.
    if (l < lines->unsure.size()) lines->unsure[l] = unsure;
  }
}
