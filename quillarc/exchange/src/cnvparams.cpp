/*
 * Moves the conversion settings between a CnvParams record and an INI file with three sections.
 * Reading goes key by key through CnvReader, which decides for each key between the file's value
 * and a fallback. Writing sets the same keys in one edit of the document. The two functions share
 * the section names and KeyName but list the keys separately, so a setting added to one must be
 * added to the other. Reals are read and written with a decimal point whatever the program's
 * locale is.
 */
#include "exchange/cnvparams.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "qbase/profile.h"

namespace quillarc {
namespace {

constexpr const char* kParam = "CNVPARAM";
constexpr const char* kSingle = "CNVSINGLE";
constexpr const char* kMulti = "CNVMULTI";

// Text values are read into a buffer of 30 characters.
constexpr unsigned kTextBufferSize = 31;

// Made at the first call and kept for the rest of the run, so that strtod_l reads "0.5" alike
// under locales whose decimal sign is a comma.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

// Numbers start at 1: KeyName("LAYERCOL", 3) gives "LAYERCOL3", which belongs to array element 2.
std::string KeyName(const char* base, int n) { return std::string(base) + std::to_string(n); }

// Holds the path as a bare pointer, so the caller's string must outlive the reader.
class CnvReader {
 public:
  explicit CnvReader(const char* path) : path_(path) {}

  // The integer of a key, or missing when the key is absent or the value lies outside
  // [low, high] after keeping the low byte of an 8-bit field.
  template <typename Field>
  void Int(const char* section, const char* key, Field* field, int missing, int low, int high) {
    // A key that is absent reads as the first default, one that is present never as both.
    const int a = qbase::GetPrivateProfileInt(section, key, INT_MIN, path_);
    const int b = qbase::GetPrivateProfileInt(section, key, INT_MAX, path_);
    if (a != b) {
      *field = static_cast<Field>(missing);
      return;
    }
    // The cast comes before the range test, so the test sees what the field can hold: 257 in an
    // 8-bit field becomes 1 and passes a range of 0 to 3.
    const Field value = static_cast<Field>(a);
    *field = (value >= low && value <= high) ? value : static_cast<Field>(missing);
  }

  // A real read as text: 0 when missing, unreadable, negative or not finite.
  double Real(const char* section, const std::string& key) {
    char text[kTextBufferSize];
    qbase::GetPrivateProfileString(section, key.c_str(), "", text, sizeof text, path_);
    // The conversion stops at the first character it can't use: "1.5mm" gives 1.5 and an empty
    // text gives 0. It also accepts "inf" and "nan", which the next line turns into 0.
    const double value = strtod_l(text, nullptr, CLocale());
    return (std::isfinite(value) && value >= 0.0) ? value : 0.0;
  }

  // An integer read as text, as the C library's text-to-integer conversion reads it.
  std::int32_t IntText(const char* section, const std::string& key) {
    char text[kTextBufferSize];
    qbase::GetPrivateProfileString(section, key.c_str(), "", text, sizeof text, path_);
    const long value = std::strtol(text, nullptr, 10);
    // Matters where long is wider than int: 3000000000 becomes INT_MAX instead of wrapping to a
    // negative number in the cast.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
  }

 private:
  const char* path_;
};

// Used as range limits that let the whole int range through.
constexpr int kAny = INT_MIN, kAll = INT_MAX;

std::string Decimal(long value) { return std::to_string(value); }

// "%lf": six decimals, with a decimal point whatever the locale.
std::string SixDecimals(double value) {
  // The longest finite double in this form takes a sign, 309 digits, the point and six decimals,
  // 317 characters, so to_chars can't run out of room.
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

}  // namespace

// The record is input as well as output. Where a field's own value is handed in as the fallback,
// an absent or out-of-range key leaves the setting as it was. The reals, the layer colours and the
// keys with a constant fallback are reset instead, so reading a file that lacks them loses their
// earlier values.
void ReadCnvParamFile(const char* path, CnvParams* p) {
  CnvReader r(path);
  r.Int(kParam, "SEPLAYER", &p->SEPLAYER, p->SEPLAYER, kAny, kAll);
  r.Int(kParam, "CNVTYPE", &p->CNVTYPE, p->CNVTYPE, 0, 3);
  r.Int(kParam, "ENABLELAYER", &p->ENABLELAYER, p->ENABLELAYER, 0, 1);
  r.Int(kParam, "CNVUNIT", &p->CNVUNIT, p->CNVUNIT, 0, 1);
  for (int n = 1; n <= kWidthClassCount; ++n) {
    p->LAYERWIDTH[n - 1] = r.Real(kParam, KeyName("LAYERWIDTH", n));
    p->LAYERCOL[n - 1] = r.IntText(kParam, KeyName("LAYERCOL", n));
  }
  r.Int(kParam, "SEPARC", &p->SEPARC, p->SEPARC, kAny, kAll);
  r.Int(kParam, "SEPARROW", &p->SEPARROW, p->SEPARROW, kAny, kAll);
  r.Int(kParam, "POLYCUT", &p->POLYCUT, 0, kAny, kAll);
  // Both the fallback and the lower limit are 2, so an entry of 0 or 1 reads as 2.
  r.Int(kParam, "POLYCUTNUM", &p->POLYCUTNUM, 2, 2, kAll);
  r.Int(kParam, "OUTRASTIMAGE", &p->OUTRASTIMAGE, 0, kAny, kAll);
  r.Int(kParam, "OUTBLOCK", &p->OUTBLOCK, 0, kAny, kAll);
  r.Int(kSingle, "VECTONLY", &p->VECTONLY, p->VECTONLY, kAny, kAll);
  r.Int(kMulti, "USEFILLTER", &p->USEFILLTER, p->USEFILLTER, kAny, kAll);
  p->FILLTERHEIGHT = r.Real(kMulti, "FILLTERHEIGHT");
  p->FILLTERWIDTH = r.Real(kMulti, "FILLTERWIDTH");
  r.Int(kMulti, "CNVMODE", &p->CNVMODE, p->CNVMODE, 0, 1);
  r.Int(kMulti, "CNVSMOOTH", &p->CNVSMOOTH, p->CNVSMOOTH, kAny, kAll);
  p->MAXLINEWIDTH = r.Real(kMulti, "MAXLINEWIDTH");
  r.Int(kMulti, "OUTTYPE", &p->OUTTYPE, 0, 0, 5);
}

// Answers what EditIniFile answers; the callback reports false when one of the keys could not be
// set.
bool WriteCnvParamFile(const char* path, const CnvParams& p) {
  return qbase::EditIniFile(path, [&p](qbase::IniDocument& doc) {
    bool ok = true;
    auto put = [&](const char* section, const std::string& key, const std::string& value) {
      // Set stands before the && so that it runs even after an earlier failure; the other way
      // round, the first failure would skip the remaining keys.
      ok = doc.Set(section, key, value) && ok;
    };
    put(kParam, "SEPLAYER", Decimal(p.SEPLAYER));
    put(kParam, "CNVTYPE", Decimal(p.CNVTYPE));
    put(kParam, "ENABLELAYER", Decimal(p.ENABLELAYER));
    put(kParam, "CNVUNIT", Decimal(p.CNVUNIT));
    for (int n = 1; n <= kWidthClassCount; ++n) put(kParam, KeyName("LAYERWIDTH", n), SixDecimals(p.LAYERWIDTH[n - 1]));
    for (int n = 1; n <= kWidthClassCount; ++n) put(kParam, KeyName("LAYERCOL", n), Decimal(p.LAYERCOL[n - 1]));
    put(kParam, "SEPARC", Decimal(p.SEPARC));
    put(kParam, "SEPARROW", Decimal(p.SEPARROW));
    put(kParam, "POLYCUT", Decimal(p.POLYCUT));
    put(kParam, "POLYCUTNUM", Decimal(p.POLYCUTNUM));
    put(kParam, "OUTRASTIMAGE", Decimal(p.OUTRASTIMAGE));
    put(kParam, "OUTBLOCK", Decimal(p.OUTBLOCK));
    put(kSingle, "VECTONLY", Decimal(p.VECTONLY));
    put(kMulti, "USEFILLTER", Decimal(p.USEFILLTER));
    put(kMulti, "FILLTERHEIGHT", SixDecimals(p.FILLTERHEIGHT));
    put(kMulti, "FILLTERWIDTH", SixDecimals(p.FILLTERWIDTH));
    put(kMulti, "CNVMODE", Decimal(p.CNVMODE));
    put(kMulti, "CNVSMOOTH", Decimal(p.CNVSMOOTH));
    put(kMulti, "MAXLINEWIDTH", SixDecimals(p.MAXLINEWIDTH));
    put(kMulti, "OUTTYPE", Decimal(p.OUTTYPE));
    return ok;
  });
}

}  // namespace quillarc
