/*
 * Implements the built-in functions of the macro language and registers them, together with the
 * named real constants, in the symbol tables. A table row joins a name, an argument count and a
 * routine, and macroInstallSymbols turns the rows into symbols. A routine pops its arguments from
 * the executor's stack, last one first, checks their kinds and pushes one result, so its pops must
 * agree with the count in its row. Text results go into a string argument supplied by the script,
 * cut to its capacity. Lengths and positions count code page 932 characters, not bytes.
 */
#include "builtins.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors.h"
#include "executor.h"
#include "numtext.h"
#include "qbase/cp932.h"

namespace orbcalc {
namespace {

// Script angles are in degrees: the sine, cosine and tangent divide by this factor and the inverse
// functions multiply by it. Sine of 30 is thus taken at about 0.5236 radians.
constexpr double kDegreesPerRadian = 57.29577951308232;

using Routine = BuiltinRoutine;

// ---- arguments (popped last first) ----

[[noreturn]] void WrongKind(const MacroSymbol& fn) { macroRaiseError(kErrArgumentKind, fn.name); }

// A real, an integer or a reference to one.
Number NumericArg(Executor& ex, const MacroSymbol& fn) {
  // The fetched number is dereferenced without a test, so the case list must hold only kinds for
  // which macroFetchNumber yields a value.
  MacroValue v = ex.Pop();
  switch (v.kind) {
    case ValueKind::kReal:
    case ValueKind::kRealRef:
    case ValueKind::kInt:
    case ValueKind::kIntRef: return *macroFetchNumber(v);
    default: WrongKind(fn);
  }
}

double RealArg(Executor& ex, const MacroSymbol& fn) { return NumericArg(ex, fn).AsReal(); }

std::int32_t IntArg(Executor& ex, const MacroSymbol& fn) {
  // macroFetchInt decides what counts as an integer; an empty result is the sign of a wrong kind
  // and must be tested before the dereference.
  auto i = macroFetchInt(ex.Pop());
  if (!i) WrongKind(fn);
  return *i;
}

MacroValue StringArg(Executor& ex, const MacroSymbol& fn) {
  MacroValue v = ex.Pop();
  if (v.kind != ValueKind::kString) WrongKind(fn);
  return v;
}

// Writes text into a string argument in place, cut to its capacity.
void WriteText(const MacroValue& target, std::string_view text) {
  // A target without room or storage is left alone and no error is raised; the calling routine
  // still pushes its usual result.
  if (target.count == 0 || target.ptr == nullptr) return;
  std::string copy(text);  // the text may come from the target itself
  qbase::CopyCut(reinterpret_cast<char*>(target.ptr), target.count, copy);
}

// ---- characters of code page 932 ----

std::vector<std::string_view> Characters(std::string_view s) {
  // The pieces are views into s, not copies, so the text must stay in place and unchanged while
  // they are used. StrCut and ChangeCase therefore build their results in a separate string.
  std::vector<std::string_view> chars;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t next = qbase::CharNext(s, i);
    chars.push_back(s.substr(i, next - i));
    i = next;
  }
  return chars;
}

// Steps from one character start to the next until byteOffset is reached. With a two-byte
// character followed by "a", offset 2 gives 1, because one character lies before the "a".
std::int32_t CharCountBefore(std::string_view s, std::size_t byteOffset) {
  std::int32_t n = 0;
  for (std::size_t i = 0; i < byteOffset; i = qbase::CharNext(s, i)) ++n;
  return n;
}

// Plain char may be signed, in which case a byte such as 0x82 would compare as a negative number
// and miss the range tests below.
unsigned char Byte(std::string_view ch, std::size_t i) { return static_cast<unsigned char>(ch[i]); }

bool IsFullWidthUpper(std::string_view ch) {
  return ch.size() == 2 && Byte(ch, 0) == 0x82 && Byte(ch, 1) >= 0x60 && Byte(ch, 1) <= 0x79;
}
bool IsFullWidthLower(std::string_view ch) {
  return ch.size() == 2 && Byte(ch, 0) == 0x82 && Byte(ch, 1) >= 0x81 && Byte(ch, 1) <= 0x9A;
}
bool IsFullWidthDigit(std::string_view ch) {
  return ch.size() == 2 && Byte(ch, 0) == 0x82 && Byte(ch, 1) >= 0x4F && Byte(ch, 1) <= 0x58;
}

// Character classes of the code page: ASCII letters and digits, half-width katakana
// as letters; among double-byte characters the full-width Latin letters and digits,
// and kana and kanji as letters (the symbol rows 0x81 and 0x84 are not).
bool IsUpperChar(std::string_view ch) { return ch.size() == 1 ? (ch[0] >= 'A' && ch[0] <= 'Z') : IsFullWidthUpper(ch); }
bool IsLowerChar(std::string_view ch) { return ch.size() == 1 ? (ch[0] >= 'a' && ch[0] <= 'z') : IsFullWidthLower(ch); }
bool IsDigitChar(std::string_view ch) { return ch.size() == 1 ? (ch[0] >= '0' && ch[0] <= '9') : IsFullWidthDigit(ch); }
bool IsAlphaChar(std::string_view ch) {
  if (ch.size() == 1) {
    return IsUpperChar(ch) || IsLowerChar(ch) || (Byte(ch, 0) >= 0xA6 && Byte(ch, 0) <= 0xDF);
  }
  return Byte(ch, 0) != 0x81 && Byte(ch, 0) != 0x84 && !IsFullWidthDigit(ch);
}

// Pushes 1 when pred accepts every character and stops with 0 at the first refusal. Empty text
// gives 1, since the loop has nothing to refuse.
template <typename Pred>
void AllCharacters(Executor& ex, const MacroSymbol& fn, Pred pred) {
  std::string_view s = TextOf(StringArg(ex, fn));
  for (std::string_view ch : Characters(s)) {
    if (!pred(ch)) {
      ex.Push(MacroValue::Int(0));
      return;
    }
  }
  ex.Push(MacroValue::Int(1));
}

// Lower or upper case: ASCII letters, then the full-width Latin letters.
std::string ChangeCase(std::string_view s, bool lower) {
  std::string out;
  for (std::string_view ch : Characters(s)) {
    std::string c(ch);
    if (lower && IsUpperChar(ch)) {
      // Only the last byte changes, so the byte length stays the same. Full-width capitals end in
      // 0x60 to 0x79 and small letters in 0x81 to 0x9A, 33 apart: 0x60 + 33 = 0x81.
      c.back() = static_cast<char>(c.back() + (ch.size() == 1 ? 'a' - 'A' : 33));
    } else if (!lower && IsLowerChar(ch)) {
      c.back() = static_cast<char>(c.back() - (ch.size() == 1 ? 'a' - 'A' : 33));
    }
    out += c;
  }
  return out;
}

// ---- the routines ----

void MathFunction(Executor& ex, const MacroSymbol& fn, double (*f)(double)) {
  ex.Push(MacroValue::Real(f(RealArg(ex, fn))));
}

// Keeps the kind of its argument: an integer gives an integer and a real gives a real.
void Abs(Executor& ex, const MacroSymbol& fn) {
  Number n = NumericArg(ex, fn);
  if (n.isInt) {
    std::int32_t v = n.integer;
    // Negating in unsigned arithmetic avoids signed overflow for -2147483648, which comes back
    // unchanged because its positive value does not fit in 32 bits.
    ex.Push(MacroValue::Int(v < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v));
  } else {
    ex.Push(MacroValue::Real(std::fabs(n.real)));
  }
}

void Gcd(Executor& ex, const MacroSymbol& fn) {
  // The values are widened to 64 bits so that negating -2147483648 below cannot overflow.
  std::int64_t b = IntArg(ex, fn);
  std::int64_t a = IntArg(ex, fn);
  // Euclid on the absolute values, so that 0 and negative arguments end too.
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  // For 12 and 18 the pair (a, b) runs (12, 18), (18, 12), (12, 6), (6, 0) and the result is 6. If
  // one argument is 0 the result is the absolute value of the other, and two zeros give 0.
  while (b != 0) {
    std::int64_t r = a % b;
    a = b;
    b = r;
  }
  ex.Push(MacroValue::Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(a))));
}

// A positive n shifts left, zero or a negative n shifts right. The distance is taken modulo 32
// because shifting a 32-bit value by 32 or more is undefined: n = 33 shifts left by 1. Holding n
// in 64 bits lets -n work for the smallest integer too.
void Shift(Executor& ex, const MacroSymbol& fn) {
  std::int64_t n = IntArg(ex, fn);
  std::int32_t v = IntArg(ex, fn);
  if (n > 0) {
    ex.Push(MacroValue::Int(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << (n % 32))));
  } else {
    ex.Push(MacroValue::Int(v >> ((-n) % 32)));
  }
}

void Tan(Executor& ex, const MacroSymbol& fn) {
  double x = RealArg(ex, fn);
  // The test is made on the angle in degrees, where 90 and 270 are exact. After the division the
  // radian value is rounded, and std::tan would return a huge finite number instead of signalling
  // the pole.
  if (x == 90.0 || x == 270.0) macroRaiseError(kErrNotNumeric, fn.name);
  ex.Push(MacroValue::Real(std::tan(x / kDegreesPerRadian)));
}

void Power(Executor& ex, const MacroSymbol& fn) {
  double e = RealArg(ex, fn);
  double b = RealArg(ex, fn);
  ex.Push(MacroValue::Real(std::pow(b, e)));
}

// Converts in two steps by way of millimetres. Going from unit 2 to unit 1, the value 2 becomes 2
// * 1000 * 1000 = 2000000 and then 2000000 * 0.001 = 2000.
void ConvUnit(Executor& ex, const MacroSymbol& fn) {
  std::int32_t to = IntArg(ex, fn);
  std::int32_t from = IntArg(ex, fn);
  double v = RealArg(ex, fn);
  // Kilometres apply the metre factor twice, one multiplication at a time.
  struct Factor {
    double factor;
    int times;
  };
  static constexpr Factor kToMm[] = {{1.0, 1}, {1000.0, 1}, {1000.0, 2}, {25.39959919, 1}};
  static constexpr Factor kFromMm[] = {{1.0, 1}, {0.001, 1}, {0.001, 2}, {0.03937070000670353, 1}};
  // Both unit numbers index the factor tables, so the range check has to come before the loop.
  if (from < 0 || from > 3 || to < 0 || to > 3) macroRaiseError(kErrNotNumeric, fn.name);
  for (const Factor& f : {kToMm[from], kFromMm[to]}) {
    for (int i = 0; i < f.times; ++i) v *= f.factor;
  }
  ex.Push(MacroValue::Real(v));
}

void Itoa(Executor& ex, const MacroSymbol& fn) {
  MacroValue s = StringArg(ex, fn);
  std::int32_t n = IntArg(ex, fn);
  WriteText(s, std::to_string(n));
  // The result is the string argument itself, so a nested call sees the text as it was cut to the
  // capacity.
  ex.Push(s);
}

void Rtos(Executor& ex, const MacroSymbol& fn) {
  std::int32_t digits = IntArg(ex, fn);
  std::int32_t flag = IntArg(ex, fn);
  double r = RealArg(ex, fn);
  MacroValue s = StringArg(ex, fn);
  // All four arguments are popped and checked before the write, so a wrong kind leaves the target
  // string untouched.
  WriteText(s, RtosText(r, flag, digits));
  ex.Push(MacroValue::Int(1));
}

void Ptos(Executor& ex, const MacroSymbol& fn) {
  std::int32_t digits = IntArg(ex, fn);
  std::int32_t flag = IntArg(ex, fn);
  MacroValue ys = StringArg(ex, fn);
  MacroValue xs = StringArg(ex, fn);
  // The point is the first argument in the script and so the last one popped. Both strings are
  // written only after it has proved to be a vector.
  auto p = FetchVector(ex.Pop());
  if (!p) WrongKind(fn);
  WriteText(xs, RtosText(p->first, flag, digits));
  WriteText(ys, RtosText(p->second, flag, digits));
  ex.Push(MacroValue::Int(1));
}

void Stop(Executor& ex, const MacroSymbol& fn) {
  double y = ReadReal(TextOf(StringArg(ex, fn)));
  double x = ReadReal(TextOf(StringArg(ex, fn)));
  ex.Push(MacroValue::Vector(x, y));
}

void StrCat(Executor& ex, const MacroSymbol& fn) {
  MacroValue s = StringArg(ex, fn);
  MacroValue d = StringArg(ex, fn);
  // The joined text is complete before d is overwritten, so appending a string to itself works:
  // "ab" becomes "abab" if the capacity allows.
  WriteText(d, std::string(TextOf(d)) + std::string(TextOf(s)));
  ex.Push(d);
}

// Pushes the 1-based character position of p in s, or -1 when it is absent. For "c" in "abc" the
// byte offset is 2, two characters precede it, and the result is 3.
void StrChar(Executor& ex, const MacroSymbol& fn, bool last) {
  std::string_view p = TextOf(StringArg(ex, fn));
  std::string_view s = TextOf(StringArg(ex, fn));
  std::size_t at = last ? s.rfind(p) : s.find(p);
  ex.Push(MacroValue::Int(at == std::string_view::npos ? -1 : CharCountBefore(s, at) + 1));
}

void StrCmp(Executor& ex, const MacroSymbol& fn) {
  std::string_view b = TextOf(StringArg(ex, fn));
  std::string_view a = TextOf(StringArg(ex, fn));
  ex.Push(MacroValue::Int(a == b ? 1 : 0));
}

// Compares without regard to case for ASCII and full-width Latin letters. Double-byte characters
// are handled as pairs because a trail byte can have the value of an ASCII letter and must not be
// folded like one.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  auto fold = [](unsigned char lead, unsigned char trail) {
    // Folds capitals to small letters, so the trail bytes 0x60 and 0x81 match after the lead byte
    // 0x82.
    return lead == 0x82 && trail >= 0x60 && trail <= 0x79 ? trail + 33 : trail;
  };
  std::size_t i = 0;
  while (i < a.size()) {
    unsigned char c = static_cast<unsigned char>(a[i]);
    if (qbase::IsLeadByte(c) && i + 1 < a.size()) {
      if (i + 1 >= b.size() || a[i] != b[i] ||
          fold(c, static_cast<unsigned char>(a[i + 1])) !=
              fold(static_cast<unsigned char>(b[i]), static_cast<unsigned char>(b[i + 1]))) {
        return false;
      }
      i += 2;
    } else {
      if (i >= b.size() || upper(c) != upper(static_cast<unsigned char>(b[i]))) return false;
      ++i;
    }
  }
  // The loop ends with a, so b may still have text left: "ab" against "abc" stops at 2, which is
  // not 3, and gives false.
  return i == b.size();
}

void StrCmpi(Executor& ex, const MacroSymbol& fn) {
  std::string_view b = TextOf(StringArg(ex, fn));
  std::string_view a = TextOf(StringArg(ex, fn));
  ex.Push(MacroValue::Int(EqualIgnoringCase(a, b) ? 1 : 0));
}

// strDel (keep = false) and strGet (keep = true).
void StrCut(Executor& ex, const MacroSymbol& fn, bool keep) {
  std::int32_t mode = IntArg(ex, fn);
  std::int32_t n = IntArg(ex, fn);
  std::int32_t pos = IntArg(ex, fn);
  std::string_view s = TextOf(StringArg(ex, fn));
  MacroValue d = StringArg(ex, fn);
  std::vector<std::string_view> chars = Characters(s);
  const auto c = static_cast<std::int32_t>(chars.size());
  // Positions start at 1, so an empty source is refused whatever pos is.
  if (pos < 1 || pos > c || n < 0 || n > c) macroRaiseError(kErrNotNumeric, fn.name);
  std::int32_t start;
  // Mode 0 counts pos from the left and mode 1 from the right; in both the run goes forward and
  // must fit in the text. With "abcdef", pos 3 and n 2, mode 0 starts at 3 ("cd"), while mode 1
  // starts at 6 - 3 + 1 = 4 ("de").
  if (mode == 0 && c - pos + 1 >= n) {
    start = pos;
  } else if (mode == 1 && pos >= n) {
    start = c - pos + 1;
  } else {
    macroRaiseError(kErrNotNumeric, fn.name);
  }
  std::string out;
  for (std::int32_t i = 1; i <= c; ++i) {
    bool inRun = i >= start && i < start + n;
    // Get collects the characters inside the run and delete those outside it, so one loop serves
    // both.
    if (inRun == keep) out += chars[static_cast<std::size_t>(i - 1)];
  }
  WriteText(d, out);
  ex.Push(d);
}

void StrLen(Executor& ex, const MacroSymbol& fn) {
  std::string_view s = TextOf(StringArg(ex, fn));
  ex.Push(MacroValue::Int(static_cast<std::int32_t>(Characters(s).size())));
}

void StrCase(Executor& ex, const MacroSymbol& fn, bool lower) {
  MacroValue d = StringArg(ex, fn);
  std::string_view s = TextOf(StringArg(ex, fn));
  WriteText(d, ChangeCase(s, lower));
  ex.Push(d);
}

// A negative argument gives 0 rather than the NaN of std::sqrt.
double Sqrt(double x) { return x < 0 ? 0.0 : std::sqrt(x); }
double Asin(double x) { return std::asin(x) * kDegreesPerRadian; }
double Acos(double x) { return std::acos(x) * kDegreesPerRadian; }
double Atan(double x) { return std::atan(x) * kDegreesPerRadian; }
double Sin(double x) { return std::sin(x / kDegreesPerRadian); }
double Cos(double x) { return std::cos(x / kDegreesPerRadian); }

struct BuiltinEntry {
  const char* name;
  std::uint32_t count;
  Routine routine;
};

// The function is pasted into a lambda that captures nothing, so f must be usable without capture.
// Overloaded library functions need the cast to double (*)(double) to pick one overload.
#define ORBCALC_MATH(f) [](Executor& ex, const MacroSymbol& fn) { MathFunction(ex, fn, f); }

const BuiltinEntry kBuiltins[] = {
    {"abs", 1, Abs},
    {"asin", 1, ORBCALC_MATH(Asin)},
    {"acos", 1, ORBCALC_MATH(Acos)},
    {"atan", 1, ORBCALC_MATH(Atan)},
    {"cos", 1, ORBCALC_MATH(Cos)},
    {"exp", 1, ORBCALC_MATH(static_cast<double (*)(double)>(std::exp))},
    {"fabs", 1, ORBCALC_MATH(static_cast<double (*)(double)>(std::fabs))},
    {"gcd", 2, Gcd},
    {"intd", 1, [](Executor& ex, const MacroSymbol& fn) { ex.Push(MacroValue::Int(TruncToInt(RealArg(ex, fn)))); }},
    {"intf", 1,
     [](Executor& ex, const MacroSymbol& fn) {
       double x = RealArg(ex, fn);
       // Rounds halves away from zero by moving the value outward before the truncation: 2.5
       // becomes 3.0 and -2.5 becomes -3.0.
       ex.Push(MacroValue::Int(TruncToInt(x >= 0 ? x + 0.5 : x - 0.5)));
     }},
    {"log", 1, ORBCALC_MATH(static_cast<double (*)(double)>(std::log))},
    {"log10", 1, ORBCALC_MATH(static_cast<double (*)(double)>(std::log10))},
    {"power", 2, Power},
    {"shift", 2, Shift},
    {"sin", 1, ORBCALC_MATH(Sin)},
    {"sqrt", 1, ORBCALC_MATH(Sqrt)},
    {"tan", 1, Tan},
    {"atof", 1,
     [](Executor& ex, const MacroSymbol& fn) { ex.Push(MacroValue::Real(ReadReal(TextOf(StringArg(ex, fn))))); }},
    {"atoi", 1,
     [](Executor& ex, const MacroSymbol& fn) { ex.Push(MacroValue::Int(ReadInt(TextOf(StringArg(ex, fn))))); }},
    {"convUnit", 3, ConvUnit},
    {"itoa", 2, Itoa},
    {"ptos", 5, Ptos},
    {"rtos", 4, Rtos},
    {"stop", 2, Stop},
    {"isAlnum", 1,
     [](Executor& ex, const MacroSymbol& fn) {
       AllCharacters(ex, fn, [](std::string_view ch) { return IsAlphaChar(ch) || IsDigitChar(ch); });
     }},
    {"isAlpha", 1, [](Executor& ex, const MacroSymbol& fn) { AllCharacters(ex, fn, IsAlphaChar); }},
    {"isDigit", 1,
     [](Executor& ex, const MacroSymbol& fn) {
       // The point counts as a digit here, so "3.14" passes, but a sign does not, so "-3" fails.
       AllCharacters(ex, fn, [](std::string_view ch) { return IsDigitChar(ch) || ch == "."; });
     }},
    {"isLower", 1, [](Executor& ex, const MacroSymbol& fn) { AllCharacters(ex, fn, IsLowerChar); }},
    {"isSjis", 1,
     [](Executor& ex, const MacroSymbol& fn) {
       AllCharacters(ex, fn, [](std::string_view ch) { return qbase::IsLeadByte(Byte(ch, 0)); });
     }},
    {"isUpper", 1, [](Executor& ex, const MacroSymbol& fn) { AllCharacters(ex, fn, IsUpperChar); }},
    {"strCat", 2, StrCat},
    {"strChar", 2, [](Executor& ex, const MacroSymbol& fn) { StrChar(ex, fn, false); }},
    {"strCmp", 2, StrCmp},
    {"strCmpi", 2, StrCmpi},
    {"strDel", 5, [](Executor& ex, const MacroSymbol& fn) { StrCut(ex, fn, false); }},
    {"strGet", 5, [](Executor& ex, const MacroSymbol& fn) { StrCut(ex, fn, true); }},
    {"strLen", 1, StrLen},
    {"strLwr", 2, [](Executor& ex, const MacroSymbol& fn) { StrCase(ex, fn, true); }},
    {"strrChar", 2, [](Executor& ex, const MacroSymbol& fn) { StrChar(ex, fn, true); }},
    {"strUpr", 2, [](Executor& ex, const MacroSymbol& fn) { StrCase(ex, fn, false); }},
};

#undef ORBCALC_MATH

}  // namespace

std::string RtosText(double r, int flag, int digits) {
  if (digits < 0) digits = 6;  // a negative precision reads as the default
  if (flag != 0) {
    // Scaled by ten once per digit, then truncated: 76.1 with two digits is 7610,
    // where one factor of 100 would give 7609. Infinity and zero stay as they are.
    double k = std::fabs(r);
    for (int i = 0; i < digits && k != 0 && std::isfinite(k); ++i) k *= 10;
    k = std::trunc(k);
    if (k == 0) digits = 0;
    // Each trailing zero removed takes one digit off the precision. For 76.1 with two digits, 7610
    // becomes 761 and digits becomes 1, which gives "76.1"; for 5 the run 500, 50, 5 leaves no
    // digits.
    while (digits > 0 && std::fmod(k, 10.0) == 0) {
      --digits;
      k = std::trunc(k / 10);
    }
    if (digits == 0) {
      double whole = std::trunc(r);
      // A value between -1 and 0 truncates to negative zero; replacing it by 0.0 keeps a minus
      // sign out of the text.
      return FormatFixed(whole == 0 ? 0.0 : whole, 0);
    }
  }
  return FormatFixed(r, digits);
}

void macroInstallSymbols(SymbolTable& globals, SymbolTable& constants) {
  static const std::pair<const char*, double> kConstants[] = {
      {"_pi", 3.141592653589793},  {"_e", 2.718281828459045},   {"_gamma", 0.5772156649015329},
      {"_deg", 57.29577951308232}, {"_phi", 1.618033988749895},
  };
  for (const auto& [name, value] : kConstants) {
    auto s = std::make_unique<MacroSymbol>();
    s->kind = kRealLiteral;
    s->name = name;
    s->real = value;
    s->scope = Scope::kConstant;
    constants.Add(std::move(s));
  }
  for (const BuiltinEntry& b : kBuiltins) {
    auto s = std::make_unique<MacroSymbol>();
    s->kind = kBuiltin;
    s->name = b.name;
    // The symbol carries the argument count from the table, the same number of values that the
    // routine pops.
    s->count = b.count;
    s->routine = b.routine;
    s->scope = Scope::kGlobal;
    globals.Add(std::move(s));
  }
}

}  // namespace orbcalc
