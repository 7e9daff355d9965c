// The engine's one state: the image, Tesseract, the last recognition and the user words.
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <string>
#include <vector>

#include "layout.h"
#include "ocrsys/ocrsys.h"

namespace tesseract {
class TessBaseAPI;
}

namespace ocrsys {

struct Engine {
  bool initialised = false;
  std::string datapath;  // the folder of the .traineddata files, ending with '/'

  tesseract::TessBaseAPI* api = nullptr;
  std::string apiLanguage;  // what Tesseract was started with; empty when it is not
  std::uint64_t apiWords = 0;
  int apiWordCheck = -1;

  Pix* original = nullptr;  // the loaded page, 1 bit per pixel
  Pix* turned = nullptr;    // the page turned by `turn`; null until needed
  double turn = 0;          // degrees, counter-clockwise as seen
  int resolution = 0;       // dots per inch of the page, 0 when the file gives none

  // The last recognition: its lines as read, in the frame of the image Tesseract read. That
  // image is the window (with its margin) whose corner lies at (readLeft, readTop) of the
  // turned image, given `quarter` quarter turns clockwise when its text stood turned.
  bool recognised = false;
  YndRecogParam param{};
  std::vector<TextLine> lines;
  int readLeft = 0, readTop = 0;
  int readWidth = 0, readHeight = 0;  // of the window before its quarter turns
  int quarter = 0;                    // 0, 1 (text turned counter-clockwise) or 3 (clockwise)

  // The loaded user word dictionary: its file and its words (UTF-8); `wordsVersion` changes
  // with every change so that Tesseract is started again with the new list.
  bool dictionaryLoaded = false;
  std::string dictionaryPath;
  std::vector<std::string> words;
  std::uint64_t wordsVersion = 0;

  YndEnv env{};
};

Engine& State();

inline std::int32_t Fail(std::int32_t* error, YndError why) {
  if (error) *error = why;
  return 0;
}
inline std::int32_t Succeed(std::int32_t* error) {
  if (error) *error = kYndOk;
  return 1;
}

// The turned image, made when first needed after a turn; null without an image.
Pix* TurnedImage();
// Maps a point of the turned image back into the loaded one.
void UnturnPoint(double x, double y, double* ox, double* oy);

// Writes the loaded words into a new private file of Tesseract's user-words form (each word
// as stored and in its compatibility form); "" when no word is loaded or nothing could be written.
std::string WriteUserWordsFile();

}  // namespace ocrsys
