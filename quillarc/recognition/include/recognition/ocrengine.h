// COcrEngine: the program's one gateway to the outside OCR engine "libocrsys.so". It loads
// the engine from the program's own folder once, binds every entry by name just before the
// call (an absent library or entry answers 0 and calls nothing), keeps the recognition
// parameters (persisted per user in the registry), the engine's result block and the line
// list built from it, the preview of the last window read, and the user word dictionary.
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ocrsys/ocrsys.h"
#include "qbase/dynlib.h"
#include "qui/geometry.h"
#include "recognition/ocrlines.h"

namespace quillarc {

struct CRasterLayer;

// The engine library's file name in the program's folder.
inline constexpr const char* kOcrEngineFile = "libocrsys.so";
// The user key of the parameters, and the key re-recognition also writes.
inline constexpr const char* kOcrParameterKey = "Software\\Pellarin\\Quillarch\\Ver4.0\\JP_OCX";
inline constexpr const char* kOcrMasterKey = "Software\\Tavin\\QuillarchMaster\\Ver4.0\\JP_OCX";

// True when the engine library is in the program's folder (the text commands then read
// through it; otherwise through the built-in recognition).
bool OcrEngineInstalled();

class COcrEngine {
 public:
  COcrEngine();
  virtual ~COcrEngine();
  COcrEngine(const COcrEngine&) = delete;
  COcrEngine& operator=(const COcrEngine&) = delete;

  // Loads the library (once per program) and starts the engine. An unloadable library shows
  // "OCRSYS.DLLがありません。" and answers 0; 1 when YndInit succeeded.
  int LoadOcrEngine();
  // Loads the library without a message and without starting the engine; 1 when loaded.
  int LoadLibraryQuietly();
  // YndEnd, then YndFreeResult; clears the initialised flag.
  void End();
  int LoadImage(const std::string& path, std::int16_t kind);
  // Sends the turn as -trunc(angle) in steps of at most 45 degrees (0 takes the default
  // skew angle; 180 or more is taken as angle - 360); the last step's result, 1 when none.
  int SkewImage(double angle);
  void SetRegion(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  int Recognize();
  // Reads report their progress to proc (null: none; a library without progress reports none);
  // proc answering 0 stops the read: Recognize answers 0 and Cancelled() 1 until the next read.
  void SetProgress(YndProgressProc proc, void* user);
  int Cancelled() const { return cancelled_; }
  // Takes a new result block when one arrives (1) and rebuilds the line list from it; either
  // way finishes the list (turned back by the default skew angle, moved by the origin).
  int GetResult();
  void FreeImage();
  void FreeResult();

  COcrLineList& GetLines() { return lines_; }
  qui::CPoint GetOrigin() const { return origin_; }
  const QImage& GetPreviewBitmap() const { return preview_; }
  qui::CSize GetPreviewSize() const { return previewSize_; }
  void SetSkewAngle(double degrees) { skewAngle_ = degrees; }
  double GetSkewAngle() const { return skewAngle_; }
  std::uint16_t GetMode() const { return params_.mode; }
  void SetMode(std::uint16_t mode) { params_.mode = mode; }
  std::uint16_t GetStyle() const { return params_.style; }
  void SetStyle(std::uint16_t style) { params_.style = style; }
  std::uint16_t GetCharKind() const { return params_.charKind; }
  int IsCharSizeFixed() const { return sizeLock_; }
  void SetCharSizeFixed(int flag) { sizeLock_ = flag == 1 ? 1 : 0; }
  double GetFixedCharSize() const { return fixedSize_; }
  void SetFixedCharSize(double mm) { fixedSize_ = mm; }
  const YndRecogParam& Parameters() const { return params_; }
  YndRecogParam& Parameters() { return params_; }
  bool IsInitialised() const { return initialised_ != 0; }

  // The preview of a window of the layer's image (raster pixels, right and bottom
  // exclusive): a one-bit picture, white where the image does not reach, and the same
  // window as a packed one-bit bitmap for SetImage; the origin becomes minus the window's
  // left and top. 0 for an empty window.
  int PrepareImage(CRasterLayer* layer, const qui::CRect& window);
  // The packed bitmap of the last prepared window: a 40-byte header (bottom-up rows, the
  // layer's resolution in pixels per metre), palette entry 0 black and 1 white, the rows
  // padded to 4 bytes. Empty before the first window.
  const std::vector<std::uint8_t>& GetPackedImage() const { return packedImage_; }

  // Parameters: defaults, then the user key (seeded from the machine key when missing);
  // the user key written back at exit (the region is not saved).
  void LoadParameters();
  void SaveParameters();
  // The region 0, 0, 0, 0 and every value at its default.
  void SetDefaultParameters();
  void SetJapanesePreset();
  void SetAlphanumericPreset();

  // The user word dictionary (its file belongs to the engine).
  int PrepareUserDictionary(const std::string& path, int recreate);
  int AddUserWords(COcrLineList& lines);
  int CheckUserDictionary(const std::string& path);
  int CreateUserDictionary(const std::string& path);
  int LoadUserWordDictionary(const std::string& path);
  int AppendUserWord(const std::string& word);
  int UnloadUserWordDictionary();

  // Reads the last window again with the chosen language and direction (each switch 1 when
  // chosen); the result of GetResult.
  int Rerecognize(int japanese, int alphanumeric, int japaneseAndEnglish, int horizontal, int vertical);

  // Entries no road calls.
  int SetEnvironment(const YndEnv* env = nullptr);
  // Hands the engine a packed one-bit bitmap as its image: the given one, or the last
  // prepared window's when none is given (0 when there is none).
  int SetImage(const void* packedDib = nullptr);
  int GetEnvironment(YndEnv* env);
  int SaveImage(const std::string& path);
  int SaveResult(const std::string& path);
  int DeleteUserDictionary(const std::string& path);
  int GetUserWordCount();
  int GetUserWord(int index, char buffer[36]);
  int DeleteUserWord(int index);

 private:
  template <typename F>
  F Entry(const char* name) const {
    return module_ ? module_->template Function<F>(name) : nullptr;
  }

  void* resultBlock_ = nullptr;  // malloc'd by the engine, ours to free
  double skewAngle_ = 0.0;
  qui::CPoint origin_;
  QImage preview_;
  std::vector<std::uint8_t> packedImage_;
  qui::CSize previewSize_;
  COcrLineList lines_;
  const qbase::DynamicLibrary* module_ = nullptr;  // the program's one engine library
  int initialised_ = 0;
  YndEnv environment_{};
  YndRecogParam params_{};
  int sizeLock_ = 0;
  double fixedSize_ = 3.0;
  int cancelled_ = 0;
};

// The program's one engine.
COcrEngine& OcrEngine();

// The user dictionary's path: the per-user folder, "Ocrsys/DIC", "UserWord.dic"; the master
// copy's: the same under the program folder.
std::string UserDictionaryPath();
std::string MasterDictionaryPath();
// Writes "ProgramDir" of section "General" of the engine's ini file; 1.
int WriteOcrProgramDir(const std::string& iniPath, const std::string& folder);
// Start-up: the ini file (in the configuration folder), the parameters and the user
// dictionary (the master copy when the user's is missing or refused). Exit: the parameters.
void PrepareOcrSettings();
void SaveOcrSettings();

}  // namespace quillarc
