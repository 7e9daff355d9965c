// Text of DXF files from version AC1021 on is UTF-8, whatever their
// $DWGCODEPAGE says. The engine's texts are code page 932, so such a drawing's
// texts are converted when it is read: each character to code page 932 where
// it exists there, else to the DXF "\U+XXXX" escape.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

// One UTF-8 text in the engine's form; a byte that starts no well-formed
// character becomes "?".
std::string utf8ToDrawingText(std::string_view utf8);

// True when an $ACADVER value names AC1021 or later.
bool isUtf8DxfVersion(const char* acadver);

// Converts the pooled texts with IDs after firstId (those a read registered);
// true when one changed.
bool convertUtf8Texts(int firstId);

// The iconv name of the 8-bit code page a $DWGCODEPAGE value names when it is not
// code page 932 (ANSI_1250 to ANSI_1258, ANSI_874, ANSI_936, ANSI_949, ANSI_950,
// in any letter case); null for code page 932 and for values it does not know.
const char* foreignCodePage(const char* dwgcodepage);

// Converts the pooled texts after firstId from that code page, as convertUtf8Texts
// does from UTF-8; true when one changed.
bool convertCodePageTexts(int firstId, const char* iconvName);

// The characters the conversions since the last call wrote as "\U+XXXX" (code page
// 932 has none for them): how many, and the first; the count is then cleared.
struct EscapedChars {
  int count = 0;
  std::string first;  // its escape
  int unheld = 0;     // characters no escape holds (past U+FFFF, or bytes the source page lacks), written "?"
};
EscapedChars takeEscapedChars();

// True when every pooled text after firstId with a byte past ASCII is well-formed
// UTF-8 and at least one of them is no code page 932: an R12 file whose writer
// used UTF-8 whatever its header says.
bool textsAreUtf8NotShiftJis(int firstId);

// Engine texts (code page 932 with "\U+XXXX" escapes) in another 8-bit code page.
class TextRecoder {
 public:
  explicit TextRecoder(const char* iconvName);
  ~TextRecoder();
  TextRecoder(const TextRecoder&) = delete;
  TextRecoder& operator=(const TextRecoder&) = delete;
  bool ok() const;
  // The text in the code page; false when one of its characters has no place there.
  bool recode(std::string_view text, std::string& out);

 private:
  void* from932_;
  void* toPage_;
  std::string utf8_;
};

// True when a text holds a byte past ASCII or a "\U+XXXX" escape: the texts a
// recoding changes.
bool needsRecoding(std::string_view text);

// The code page the output's texts are written in. sourcePage is the $DWGCODEPAGE
// value of the page the drawing was read from ("ANSI_1252"), "UTF-8" for a UTF-8
// drawing, empty for code page 932. The source's own page is taken when it holds
// every pooled text; a UTF-8 drawing's texts go to the first 8-bit page that holds
// them all (the Chinese and Korean pages only for texts without kana). value is
// empty when the texts stay code page 932; escapes counts the characters then left
// as "\U+XXXX".
struct OutputCodePage {
  std::string value;  // "ANSI_1252", empty for code page 932
  const char* iconvName = nullptr;
  int escapes = 0;  // in code page 932
  std::string firstEscape;
  bool tried = false;  // an 8-bit page was tried and held not every text
};
OutputCodePage chooseOutputCodePage(const std::string& sourcePage);

}  // namespace tessaly
