// The DXF writer: one database slot as a DXF text file of the version CNV_VER
// of the current settings.
//
// The file is written as it is made, a few megabytes at a time, into a
// temporary file that replaces the target only when everything was written; a
// free-space test against the size of the drawing read comes first. This module owns the file frame (sections, tables,
// objects, comments, EOF), line ends, the formatting of group codes and values,
// the groups older versions leave out, handles and owners, extended data and
// the text-code conversion on output; entities and blocks are written by the
// entity writer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/utf8_text.h"
#include "tessaly/tessaly.h"

namespace qbase {
class SafeFileWriter;
}

namespace tessaly {

// The output being built and the state of one write.
class DxfOutput {
 public:
  DxfOutput(int slot, int version);
  ~DxfOutput();
  DxfOutput(const DxfOutput&) = delete;
  DxfOutput& operator=(const DxfOutput&) = delete;

  int slot() const { return slot_; }
  int version() const { return version_; }
  bool olderThan(int version) const;
  bool markers() const { return markers_; }
  bool handles() const { return handles_; }
  bool viewer() const { return viewer_; }
  bool forDwg() const { return forDwg_; }
  // The texts are written in EUC rather than code page 932.
  bool eucText() const { return textConversion_; }
  // Lines end in a carriage return and a line feed (the file then ends in byte 26).
  bool crlfMode() const { return lineEnd_ != 2 && lineEnd_ != 3; }
  void setForDwg(bool on) { forDwg_ = on; }
  void setForcedDecimals(int d) { forcedDecimals_ = d; }
  // From now on texts are written in the code page $DWGCODEPAGE value names (iconvName
  // its iconv name) rather than code page 932.
  void setCodePage(const std::string& value, const char* iconvName);
  // That value; empty while the texts are code page 932.
  const std::string& codePageValue() const { return codePage_; }
  // Texts the code page had no place for, written as code page 932.
  int unrecoded() const { return unrecoded_; }
  int defaultDecimals() const { return defaultDecimals_; }

  // The text written so far and not yet handed to the file.
  std::string_view text() const { return std::string_view(buffer_, size_); }
  // From now on the text goes to the file whenever a few megabytes have
  // gathered; finish hands over the rest. False once a write failed.
  void streamTo(qbase::SafeFileWriter* file);
  bool finish();
  // Bytes handed to the file so far.
  std::size_t streamed() const { return streamed_; }
  // Appends text as it stands (no line end).
  void writeRaw(std::string_view text) { append(text.data(), text.size()); }

  // Appends a line and the line end (a text of the single byte 26 gets none).
  void writeLine(std::string_view text);
  // The code line ("%3d", "%4d" from 1000) and the value line.
  void writeGroup(int code, std::string_view text);
  void writeInt(int code, int value, int valueType);
  void writeReal(int code, double value, int decimals);
  // A pooled text, converted to EUC when text conversion is on.
  void writeString(int code, int strId);
  // A text as written: converted to EUC when text conversion is on.
  std::string convertText(const std::string& text) const;
  void writeHandle(int code, uint32_t low, uint32_t high);
  // One stored group, left out when the target version does not have its code.
  void writeGroupValue(int datType, const Grp& g);
  void writeStruc102(const Dat& dat);
  void writeXData(const Dat& dat);
  void writeSectionStart(const char* name);
  void writeSectionEnd() { writeGroup(0, "ENDSEC"); }

  // Progress: one more record of the slot written.
  void recordWritten();

  // Formats a real the way the writer does: the fixed form with at least one
  // digit after the point, or the exponent form where the rules choose it.
  // decimals 0 takes the default decimals and may switch to the exponent form.
  // Unless DECIMAL_NUM fixes the decimals, a value is never given fewer
  // decimals than it needs to be read back unchanged.
  std::string formatReal(double value, int decimals) const;

  // True for a group code the target version does not write.
  bool codeLeftOut(int code) const;

 private:
  // Room for n more bytes at the end of the buffer (the text gathered may go
  // to the file first); where they go.
  char* room(std::size_t n);
  void append(const char* text, std::size_t n);
  void appendLineEnd();
  // The line end at `at`; the byte after it.
  char* putLineEnd(char* at) const;
  // A group's code line and its line end at `at`; the byte after them.
  char* putCodeLine(char* at, int code) const;
  std::size_t formatRealTo(char* out, double value, int decimals) const;

  int slot_;
  int version_;
  bool markers_ = false;
  bool handles_ = false;
  bool textConversion_ = false;
  bool viewer_ = false;
  bool forDwg_ = false;
  bool widenDecimals_ = true;
  bool firstSection_ = true;
  int defaultDecimals_ = 6;
  int forcedDecimals_ = 0;
  int lineEnd_ = 1;
  void flush();

  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  qbase::SafeFileWriter* file_ = nullptr;
  std::size_t streamed_ = 0;
  bool failed_ = false;
  double progress_ = 0;
  double progressStep_ = 0;
  std::string codePage_;
  std::unique_ptr<TextRecoder> recoder_;
  std::string recoded_;
  int unrecoded_ = 0;
};

// Writes a slot to a file for the target version CNV_VER; 1 on success, 0 on
// failure (status message and output error set). forDwg 1 for the temporary
// file of DWG output.
int dxfWriteFile(int slot, const char* path, int forDwg);

// The $DWGCODEPAGE rule of the header repair: sets, adds or deletes the header
// variable for the version and moves it to the second place of the header.
void setDwgCodePage(int slot, int version, int quiet);
// Takes a header variable out and inserts it at a position (clamped to the list).
void moveHeaderVariable(int slot, const char* name, int position);

// Installs the writer as the output job's DXF step.
void installDxfWriter();

}  // namespace tessaly
