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

  // The Tesseract of the current read, taken from `started`; null when none is chosen.
  tesseract::TessBaseAPI* api = nullptr;
  // Tesseracts started so far, each with its key (language, word check and user words), the
  // most recently used last. Starting one costs far more than a read (its models and
  // ambiguity tables are parsed), so they outlive the engine's end and serve every later
  // read with the same key; the oldest goes when there are more than `kStartedKept`.
  struct Started {
    std::string key;
    tesseract::TessBaseAPI* api = nullptr;
  };
  std::vector<Started> started;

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

  // The loaded user word dictionary: its file and its words (UTF-8). Tesseract reads them
  // only when it starts, so they are part of a started Tesseract's key.
  bool dictionaryLoaded = false;
  std::string dictionaryPath;
  std::vector<std::string> words;

  YndEnv env{};

  // The progress function of YndSetProgress, and whether it has stopped the current recognition.
  YndProgressProc progress = nullptr;
  void* progressUser = nullptr;
  bool cancelled = false;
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

// Tesseract's recognition of the image set on api (0 on success, as Recognize answers),
// reporting to the progress function; once that has asked to stop, every read fails at once.
int Read(tesseract::TessBaseAPI* api);

// The turned image, made when first needed after a turn; null without an image.
Pix* TurnedImage();
// Maps a point of the turned image back into the loaded one.
void UnturnPoint(double x, double y, double* ox, double* oy);

// Writes the loaded words into a new private file of Tesseract's user-words form (each word
// as stored and in its compatibility form); "" when no word is loaded or nothing could be written.
std::string WriteUserWordsFile();

}  // namespace ocrsys
