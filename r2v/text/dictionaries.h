// Word dictionaries of the character recognition: word lists, the character cost tables a
// similarity file adjusts, and the weighted edit distance that corrects a recognised word
// toward a dictionary word.
#pragma once

#include <cstdint>
#include <string>

// Class codes inside words ("\a", "\d", "\c" in files).
constexpr char kAnyLetter = 1, kAnyChar = 3, kAnyDigit = 4;
// Words of this many characters or more are never matched.
constexpr std::size_t kLongestWord = 80;

// Weighted edit distance of recognised word w to dictionary word c; 32767 as soon as a whole
// row of the table reaches the cut-off. `corrected` (when given) gets c's length in
// characters of w where the move keeps them.
float wordEditDistance(const std::string& w, const std::string& c, std::string* corrected, float cutoff);
// Similarity 0..100 of the word to its best dictionary word, written to `best`.
int wordBestMatch(const std::string& word, std::string* best);
// Adds the word to the user dictionary of the path (a trailing ".", "," or "-" left off).
// 1, or 0 for an empty path.
int wordLearn(std::string word, const std::string& path);
// The training dictionary's path ("" when none).
const std::string& wordTrainingPath();

// The cost tables back at the defaults, with the derived best letter and digit.
void wordResetCosts();
// Applies the lines of a similarity file.
void wordApplySimilarity(const std::string& text);
