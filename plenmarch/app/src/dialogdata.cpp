/*
 * Moves numbers between the dialogs' edits and variables. Text read from an edit is trimmed,
 * parsed as a whole and checked against its range, and a failure ends in RefuseField, whose
 * constant false becomes the caller's own result. Values are stored after the last check, so a
 * refused edit leaves the variable as it was.
 */
#include "dialogdata.h"

#include <QLineEdit>
#include <charconv>

#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/filereasons.h"

namespace plenmarch {
namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Null when the control is absent or is no line edit. EditText then yields an empty string, which
// both parsers refuse.
QLineEdit* Edit(qui::CDialog& dialog, unsigned id) { return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id)); }

std::string EditText(qui::CDialog& dialog, unsigned id) {
  QLineEdit* edit = Edit(dialog, id);
  return edit ? qui::FromQt(edit->text()) : std::string();
}

}  // namespace

bool RefusedSaveName(const std::string& path) {
  // A dangling link would have the save written where it points, outside the folder shown.
  const std::string problem = quillarc::OutputNameProblem(path, true);
  if (problem.empty()) return false;
  qui::MessageBox("ファイルを保存することができません: " + path + "\n" + problem, "", qui::MB_OK | qui::MB_ICONERROR);
  return true;
}

bool RefuseField(qui::CDialog& dialog, unsigned id, const std::string& message) {
  qui::MessageBox(message, "", qui::MB_OK | qui::MB_ICONEXCLAMATION);
  if (QLineEdit* edit = Edit(dialog, id)) {
    edit->setFocus();
    edit->selectAll();
  }
  return false;
}

// Fixed or scientific form, whichever is shorter: 0.5 gives "0.5", but 100000 gives "1e+05".
// ParseReal reads both.
std::string RealText(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The largest double has 309 digits before the point; with sign, point and six decimals that makes
// 317 characters, so 400 hold every value.
std::string FixedText(double value) {
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

bool ParseReal(const std::string& text, double* value) {
  const std::string t = Trimmed(text);
  // std::from_chars takes a leading '-' but no '+', so a plus sign is stepped over here.
  const char* begin = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  const char* end = t.data() + t.size();
  double read = 0;
  const auto result = std::from_chars(begin, end, read);
  // Parsing must reach the end of the text: "12mm" stops after "12" and is refused.
  if (t.empty() || result.ec != std::errc() || result.ptr != end) return false;
  *value = read;
  return true;
}

bool ParseInt(const std::string& text, std::int32_t* value) {
  const std::string t = Trimmed(text);
  const char* begin = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  const char* end = t.data() + t.size();
  std::int32_t read = 0;
  const auto result = std::from_chars(begin, end, read);
  // A number too large for 32 bits sets ec and is refused like text that is no number.
  if (t.empty() || result.ec != std::errc() || result.ptr != end) return false;
  *value = read;
  return true;
}

bool ExchangeReal(qui::CDialog& dialog, unsigned id, double* value, double min, double max) {
  double read = 0;
  if (!ParseReal(EditText(dialog, id), &read)) return RefuseField(dialog, id, "数値を入力してください。");
  // Written as a negated "inside" test so that NaN, which std::from_chars accepts as text and
  // which fails every comparison, is refused too.
  if (!(read >= min && read <= max))
    return RefuseField(dialog, id, RealText(min) + " から " + RealText(max) + " までの数字を入力してください。");
  *value = read;
  return true;
}

bool ExchangeInt(qui::CDialog& dialog, unsigned id, std::int32_t* value, std::int32_t min, std::int32_t max) {
  std::int32_t read = 0;
  if (!ParseInt(EditText(dialog, id), &read)) return RefuseField(dialog, id, "整数を入力してください。");
  if (read < min || read > max)
    return RefuseField(dialog, id,
                       std::to_string(min) + " から " + std::to_string(max) + " までの整数を入力してください。");
  *value = read;
  return true;
}

void ShowReal(qui::CDialog& dialog, unsigned id, double value) {
  if (QLineEdit* edit = Edit(dialog, id)) edit->setText(qui::ToQt(RealText(value)));
}

}  // namespace plenmarch
