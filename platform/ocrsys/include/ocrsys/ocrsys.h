// The outside OCR engine, "libocrsys.so": C entry points the program binds by name at run
// time, and the byte layouts both sides share. It reads a bilevel TIFF page, turns it,
// recognises it with Tesseract 5 (Japanese and English LSTM models found on Tesseract's own
// data path, TESSDATA_PREFIX when set) and hands the characters back as 40-byte records with
// code page 932 codes and boxes in pixels of the loaded image.
//
// Every call answers a nonzero 32-bit value on success and 0 on failure, and writes a reason
// (YndError) into the error word whose address it takes last; the engine never prints, never
// shows anything and never throws across these calls. The engine holds one image, one
// recognition and one user word dictionary at a time; it is not thread-safe.
//
// Texts (paths, words) are code page 932; paths are system paths as platform/base takes them.
#pragma once

#include <cstdint>

extern "C" {

// Reasons written to the error word.
enum YndError : std::int32_t {
  kYndOk = 0,
  kYndNotInitialised = 1,  // YndInit has not succeeded, or YndEnd came since
  kYndNoImage = 2,         // no image is loaded
  kYndUnreadable = 3,      // the file is missing, not a TIFF or not readable
  kYndNoModel = 4,         // the language model the call needs is not on the data path
  kYndEngineFailed = 5,    // Tesseract refused or failed the recognition
  kYndBadArgument = 6,     // a null pointer, an unknown kind or a parameter out of range
  kYndBadDictionary = 7,   // the file is not a user word dictionary
  kYndWriteFailed = 8,     // a file could not be written
  kYndNoResult = 9,        // no recognition result to hand out
  kYndNoDictionary = 10,   // no user word dictionary is loaded
  kYndCancelled = 11,      // the progress function asked the recognition to stop
};

// Called during YndRecog with the percentage of the current read done (0 to 100; a
// recognition reads several times, so the value may start again); answers 0 to stop the
// recognition, which then fails with kYndCancelled.
using YndProgressProc = std::int32_t (*)(std::int32_t percent, void* user);

#pragma pack(push, 1)
// The recognition parameter block handed to YndRecog: the region in pixels of the loaded
// image (clamped to it; 0, 0, 65535, 65535 reads the whole image), then sixteen 16-bit values.
struct YndRecogParam {
  std::int32_t left, top, right, bottom;
  std::uint16_t region;      // PRM_REGION, no counterpart in Tesseract
  std::uint16_t mode;        // PRM_MODE: 1 Japanese ("jpn"), 2 alphanumeric ("eng"), 3 both ("jpn+eng")
  std::uint16_t style;       // PRM_STYLE: 2 horizontal, 3 vertical ("jpn_vert" for "jpn")
  std::uint16_t dangumi;     // PRM_DANGUMI: columns; horizontal text is then segmented as a page
  std::uint16_t kasure;      // PRM_KASURE, no counterpart
  std::uint16_t wordCheck;   // PRM_WORD_CHECK: 0 leaves the system word list out
  std::uint16_t charKind;    // PRM_CHAR_KIND
  std::uint16_t charMask;    // 1 symbols, 2 letters, 4 digits, 8 hiragana, 16 katakana, 32 and 64 kanji
                             // of level 1 and 2; 127 (all seven) reads every character
  std::uint16_t crIns;       // PRM_CR_INS: 1 ends every text line with a 0x0D0A record
  std::uint16_t crDerimit;   // PRM_CR_DERIMIT, no counterpart
  std::uint16_t spaceChar;   // PRM_SPACE_CHAR: 1 puts a space record between words of Latin text
  std::uint16_t spaceLine;   // PRM_SPACE_LINE, no counterpart
  std::uint16_t halfSymbol;  // PRM_HALF_SYMBOL: 1 hands symbols out half-width, 0 full-width
  std::uint16_t halfAlpha;   // PRM_HALF_ALPHA: the same for letters
  std::uint16_t halfNum;     // PRM_HALF_NUM: the same for digits
  std::uint16_t halfKata;    // PRM_HALF_KATA: the same for katakana
};
#pragma pack(pop)
static_assert(sizeof(YndRecogParam) == 48, "16 bytes of region and sixteen 16-bit values");

// One recognised character, 40 bytes: its code (a CP932 double-byte code with the lead byte
// high, or a single-byte code; 0x0D0A ends a line, 0 ends the result), nine further codes
// (always 0 here), how sure the engine is of the character, the turn of its line and its box,
// right and bottom inclusive, in pixels of the loaded image.
struct YndResultRecord {
  std::uint16_t code;
  std::uint16_t more[9];
  // 1 + Tesseract's confidence in the character (0 to 100, its symbol's), so 1 to 101; 0 when
  // none is known (a space, a line break, the end record).
  std::uint16_t sure;
  // Degrees (signed, counter-clockwise as seen) the engine found the character's line turned
  // by beyond the page's own turn: 90 or -90 for text running up or down the page, else 0.
  // The box then lies in the line's own frame, as boxes of a turned page do.
  std::uint16_t turn;
  std::int32_t left, top, right, bottom;
};
static_assert(sizeof(YndResultRecord) == 40, "the record is 40 bytes");
inline int YndTurn(const YndResultRecord& r) { return static_cast<std::int16_t>(r.turn); }
// The confidence (0 to 100) of a record, -1 when it gives none.
inline int YndConfidence(const YndResultRecord& r) { return r.sure == 0 ? -1 : r.sure - 1; }
inline YndResultRecord YndRecord(std::uint16_t code, int left, int top, int right, int bottom) {
  YndResultRecord r{};
  r.code = code;
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  return r;
}

// The block YndGetResult hands out, allocated with malloc and freed by its receiver with free:
// the byte size of the records that follow (a multiple of 40, the 0 record included), four
// reserved bytes, then the records.
struct YndResultHeader {
  std::uint32_t size;
  std::uint32_t reserved;
};
inline YndResultRecord* YndRecords(void* block) {
  return reinterpret_cast<YndResultRecord*>(static_cast<char*>(block) + sizeof(YndResultHeader));
}

// The 26-byte environment record of YndSetEnv and YndGetEnv; the engine only keeps it.
struct YndEnv {
  unsigned char bytes[26];
};

#define YND_EXPORT __attribute__((visibility("default")))

// Ready when the data path holds the "eng" and "jpn" models; Tesseract itself starts in YndRecog,
// once the language is known.
YND_EXPORT std::int32_t YndInit(std::int32_t* error);
// Ends Tesseract and drops the image, the result and the dictionary. Always 1.
YND_EXPORT std::int32_t YndEnd();

// Loads page 0 of the TIFF at path (kind 1, *page 0) and keeps its resolution.
YND_EXPORT std::int32_t YndLoadImage(const char* path, std::int16_t kind, std::uint16_t* page, std::int32_t reserved,
                                     std::int32_t* error);
// Turns the loaded image by angle degrees more (positive counter-clockwise as seen; the steps
// add up and the original is turned once, onto a canvas large enough, white around it).
YND_EXPORT std::int32_t YndSkewImage(double angle, std::int32_t reserved, std::int32_t* error);
// Recognises the (turned) image with the parameters (kind 1). 0 when a model is missing.
YND_EXPORT std::int32_t YndRecog(std::int16_t kind, const YndRecogParam* param, std::int32_t reserved,
                                 std::int32_t* error);
// Sets the function YndRecog reports its progress to (null: none) and the pointer handed to it.
// Always 1.
YND_EXPORT std::int32_t YndSetProgress(YndProgressProc proc, void* user, std::int32_t* error);
// The records of the last recognition (kind 2), each box moved so that its line's centre lies
// where that centre lies in the unturned image; null without a recognition. The caller frees it.
YND_EXPORT void* YndGetResult(std::int16_t kind, std::int32_t* error);
// Drops the image. Always 1.
YND_EXPORT std::int32_t YndFreeImage();
// Drops Tesseract's results (the handed-out block stays the receiver's). Always 1.
YND_EXPORT std::int32_t YndFreeResult();

// User word dictionaries: a header line "OCRSYS-USERWORD 1" and one UTF-8 word a line.
// 1 when the file is one (kind 3).
YND_EXPORT std::int32_t YndCheckUsrDic(const char* path, std::int16_t kind, std::int32_t* error);
// Writes an empty dictionary at path (kind 3), creating its folders.
YND_EXPORT std::int32_t YndCreateUsrDic(const char* path, std::int16_t kind, std::int32_t* error);
// Loads the dictionary at path in place of any loaded one; its words go to Tesseract's
// user word list at the next recognition.
YND_EXPORT std::int32_t YndLoadUsrWrdDic(const char* path, std::int32_t* error);
// Adds a word to the loaded dictionary and rewrites its file (through a temporary file and a
// rename). An empty or known word is no change and answers 1; *count gets the word count.
YND_EXPORT std::int32_t YndAppendUsrWord(const char* word, std::int32_t* count, std::int32_t* error);
// Drops the loaded dictionary. Always 1.
YND_EXPORT std::int32_t YndUnloadUsrWrdDic();

// Calls the program binds but no road uses.
YND_EXPORT std::int32_t YndSetEnv(YndEnv env, std::int32_t* error);
YND_EXPORT std::int32_t YndGetEnv(YndEnv* env, std::int32_t* error);
// Loads a packed 1-bit device-independent bitmap (40-byte header, two-entry palette, rows
// bottom-up) as the image.
YND_EXPORT std::int32_t YndSetImage(const void* packedDib, std::int32_t reserved, std::int32_t* error);
// Writes the loaded (turned) image as a CCITT G4 TIFF (kind 1).
YND_EXPORT std::int32_t YndSaveImage(const char* path, std::int16_t kind, std::int32_t a, std::int32_t b,
                                     std::int32_t* error);
// Writes the last result's text, CP932, one line a line (kind 1).
YND_EXPORT std::int32_t YndSaveResult(const char* path, std::int16_t kind, std::int32_t a, std::int32_t b,
                                      std::int32_t* error);
YND_EXPORT std::int32_t YndDeleteUsrDic(const char* path, std::int16_t kind, std::int32_t* error);
// Words of the loaded dictionary; 0 with the error word set when none is loaded.
YND_EXPORT std::int16_t YndGetUsrTotalWord(std::int32_t* error);
// Copies word index (CP932, cut to 35 bytes, zero-terminated) into a 36-byte buffer.
YND_EXPORT std::int32_t YndGetUsrWord(std::int16_t index, char* buffer, std::int32_t* error);
YND_EXPORT std::int32_t YndDeleteUsrWord(std::int16_t index, std::int32_t* error);

}  // extern "C"
