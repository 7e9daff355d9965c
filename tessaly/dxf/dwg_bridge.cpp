#include "dxf/dwg_bridge.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/engine_state.h"
#include "base/job_steps.h"
#include "base/joblog.h"
#include "base/status.h"
#include "base/textformat.h"
#include "dxf/version.h"
#include "dxf/writer.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"

namespace tessaly {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// A program named without a folder, looked up on the search path.
bool onSearchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && qbase::IsFile(qbase::JoinPath(folder, name))) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// The DWG version of a DxfVersion in LibreDWG's words and as an $ACADVER code.
// An unknown or undefined version is written as AutoCAD 2000.
struct DwgVersionNames {
  const char* libre;
  const char* acadver;
};
DwgVersionNames dwgVersionNames(int version) {
  switch (version) {
    case DXF_EX2: return {"r2.6", "AC1003"};
    case DXF_GX3: return {"r10", "AC1006"};
    case DXF_GX5:
    case DXF_R12J: return {"r12", "AC1009"};
    case DXF_R13J: return {"r13", "AC1012"};
    case DXF_R14: return {"r14", "AC1014"};
    default: return {"r2000", "AC1015"};
  }
}

std::vector<std::string> fillPattern(const std::vector<std::string>& pattern, const std::string& in,
                                     const std::string& out, const DwgVersionNames& version) {
  std::vector<std::string> argv;
  for (const std::string& arg : pattern) {
    std::string filled;
    for (size_t i = 0; i < arg.size();) {
      auto take = [&](std::string_view key, const std::string& value) {
        if (arg.compare(i, key.size(), key) != 0) return false;
        filled += value;
        i += key.size();
        return true;
      };
      if (take("{in}", in) || take("{out}", out) || take("{version}", version.libre) ||
          take("{acadver}", version.acadver))
        continue;
      filled += arg[i++];
    }
    argv.push_back(std::move(filled));
  }
  return argv;
}

enum class RunEnd { Done, CannotStart, Failed, Stopped };

// Runs the converter and waits for it; a stop request kills it. An outside program
// reports no progress, so the job's progress stays at 0 until it ends.
RunEnd runConverter(const std::vector<std::string>& argv) {
  std::optional<qbase::Process> child = qbase::Process::Start(argv, qbase::StartOptions{true, {}});
  if (!child) {
    appendLog(LogText("？ DWG変換プログラム「%s」を起動できません。", argv.front().c_str()).c_str());
    return RunEnd::CannotStart;
  }
  while (!child->Wait(20)) {
    if (status().stopRequested()) {
      child->Kill();
      child->Wait();
      return RunEnd::Stopped;
    }
  }
  int code = child->ExitCode().value_or(-1);
  if (code == 127) {  // the spawned child could not run the program
    appendLog(LogText("？ DWG変換プログラム「%s」を起動できません。", argv.front().c_str()).c_str());
    return RunEnd::CannotStart;
  }
  if (code != 0) {
    appendLog(LogText("？ DWG変換プログラム「%s」が終了コード %d で終わりました。", argv.front().c_str(), code).c_str());
    return RunEnd::Failed;
  }
  return RunEnd::Done;
}

// A text DXF file with something in it (a converter may leave nothing, or binary DXF).
bool isTextDxf(const std::string& path) {
  if (qbase::FileSize(path).value_or(0) == 0) return false;
  std::FILE* f = std::fopen(qbase::NativePath(path).c_str(), "rb");
  if (!f) return false;
  static constexpr std::string_view kBinary = "AutoCAD Binary DXF";
  char head[kBinary.size()] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return std::string_view(head, n) != kBinary;
}

void failRead(const char* message, const char* cause = nullptr) {
  status().setMessage(cause ? withCause(message, cause) : std::string(message));
  status().setProgress(-1);
}

void failWrite(const char* message, int outputError, const char* cause = nullptr) {
  status().setMessage(cause ? withCause(message, cause) : std::string(message));
  if (outputError >= 0) status().setOutputError(outputError);
  status().setProgress(-1);
}

// ------------------------------------------------------------------ repairs

// The file as group pairs; each line keeps its own bytes, line end included.
struct DxfPairs {
  std::vector<std::string> lines;
  size_t pairs() const { return lines.size() / 2; }
  int code(size_t pair) const {
    std::string_view s = trimmed(lines[2 * pair]);
    int v = -1;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
  }
  std::string_view value(size_t pair) const { return trimmed(lines[2 * pair + 1]); }
  std::optional<double> number(size_t pair) const {
    std::string_view s = value(pair);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
  }
  // Replaces a pair's value, keeping the line end of the value line.
  void setValue(size_t pair, std::string_view text) {
    std::string& line = lines[2 * pair + 1];
    size_t keep = line.size();
    while (keep > 0 && (line[keep - 1] == '\r' || line[keep - 1] == '\n')) --keep;
    line = std::string(text) + line.substr(keep);
  }
  std::string lineEnd() const {
    if (lines.empty()) return "\r\n";
    const std::string& l = lines.front();
    if (l.size() >= 2 && l.compare(l.size() - 2, 2, "\r\n") == 0) return "\r\n";
    return "\n";
  }
  // Inserts a pair before pair `at`.
  void insert(size_t at, int code, std::string_view value) {
    std::string end = lineEnd();
    lines.insert(lines.begin() + static_cast<long>(2 * at),
                 {std::to_string(code) + end, std::string(value) + end});
  }
};

DxfPairs splitPairs(const std::string& text) {
  DxfPairs out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out.lines.emplace_back(text, start, end - start);
    start = end;
  }
  if (out.lines.size() % 2) out.lines.pop_back();  // a lone last line is no pair
  return out;
}

std::string formatNumber(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

struct Extents {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool valid = false;
};

Extents headerExtents(const DxfPairs& dxf) {
  double v[2][2] = {{NAN, NAN}, {NAN, NAN}};
  int which = -1;
  for (size_t i = 0; i < dxf.pairs(); ++i) {
    int code = dxf.code(i);
    if (code == 0 && dxf.value(i) == "ENDSEC") break;
    if (code == 9) which = dxf.value(i) == "$EXTMIN" ? 0 : dxf.value(i) == "$EXTMAX" ? 1 : -1;
    if (which >= 0 && (code == 10 || code == 20)) v[which][code == 20] = dxf.number(i).value_or(NAN);
  }
  Extents e{v[0][0], v[0][1], v[1][0], v[1][1], false};
  // Missing or inverted extents (a drawing never saved with them, or empty) clamp no text: they bound nothing.
  e.valid = std::isfinite(e.minX) && std::isfinite(e.minY) && std::isfinite(e.maxX) && std::isfinite(e.maxY) &&
            e.minX <= e.maxX && e.minY <= e.maxY;
  return e;
}

// The names of the LTYPE records, and the default: the last named exactly
// "CONTINUOUS" or "continuous", else the first. Entities are matched by name, as
// the converter's DXF names an entity's linetype and holds no handle to it.
struct Linetypes {
  std::vector<std::string> names;
  std::string fallback;
  bool known(std::string_view name) const {
    if (qbase::EqualNoCase(name, "BYLAYER") || qbase::EqualNoCase(name, "BYBLOCK")) return true;
    for (const std::string& n : names)
      if (qbase::EqualNoCase(n, name)) return true;
    return false;
  }
};

Linetypes linetypeTable(const DxfPairs& dxf) {
  Linetypes table;
  bool inRecord = false;
  for (size_t i = 0; i < dxf.pairs(); ++i) {
    int code = dxf.code(i);
    if (code == 0) inRecord = dxf.value(i) == "LTYPE";
    else if (inRecord && code == 2) {
      table.names.emplace_back(dxf.value(i));
      inRecord = false;
    }
  }
  for (const std::string& n : table.names)
    if (n == "CONTINUOUS" || n == "continuous") table.fallback = n;
  // Else the first real linetype: the ByBlock and ByLayer records that newer files list
  // first would make the entity follow its insert or layer instead.
  for (const std::string& n : table.names)
    if (table.fallback.empty() && !qbase::EqualNoCase(n, "BYBLOCK") && !qbase::EqualNoCase(n, "BYLAYER"))
      table.fallback = n;
  return table;
}

// Puts one TEXT entity's values in range (pairs [first, end)); true when it changed.
bool repairText(DxfPairs& dxf, size_t first, size_t& end, const Extents& ext) {
  std::optional<size_t> at[5];  // 10, 20, 11, 21 and the last of 10/20/30
  std::optional<size_t> width, horizontal, vertical;
  for (size_t i = first; i < end; ++i) {
    switch (dxf.code(i)) {
      case 10: at[0] = i; at[4] = i; break;
      case 20: at[1] = i; at[4] = i; break;
      case 30: at[4] = i; break;
      case 11: at[2] = i; break;
      case 21: at[3] = i; break;
      case 41: width = i; break;
      case 72: horizontal = i; break;
      case 73: vertical = i; break;
      default: break;
    }
  }
  auto num = [&](std::optional<size_t> p, double def) { return p ? dxf.number(*p).value_or(def) : def; };
  double x = num(at[0], 0), y = num(at[1], 0);
  // A TEXT written without an alignment point has none out of range: it is only set when something else is fixed.
  bool hasAlign = at[2] && at[3];
  double ax = num(at[2], x), ay = num(at[3], y);
  double w = num(width, 1.0);
  int h = static_cast<int>(num(horizontal, 0)), v = static_cast<int>(num(vertical, 0));
  bool fixed = false;
  if (ext.valid) {
    auto clamp = [&](double& c, double lo, double hi) {
      if (c < lo) c = lo, fixed = true;
      else if (c > hi) c = hi, fixed = true;
    };
    clamp(x, ext.minX, ext.maxX);
    clamp(y, ext.minY, ext.maxY);
    if (hasAlign && (ax < ext.minX || ax > ext.maxX)) ax = x, fixed = true;
    if (hasAlign && (ay < ext.minY || ay > ext.maxY)) ay = y, fixed = true;
  }
  if (w < 0.000001 || w > 2) w = 1.0, fixed = true;
  if (v < 0 || v > 3) v = 0, fixed = true;
  if (h < 0 || h > 5) h = v != 0 ? 1 : 0, fixed = true;
  if (!fixed) return false;
  if (at[0]) dxf.setValue(*at[0], formatNumber(x));
  if (at[1]) dxf.setValue(*at[1], formatNumber(y));
  if (width) dxf.setValue(*width, formatNumber(w));
  if (horizontal) dxf.setValue(*horizontal, std::to_string(h));
  if (vertical) dxf.setValue(*vertical, std::to_string(v));
  // The alignment point becomes the insertion point.
  if (hasAlign) {
    dxf.setValue(*at[2], formatNumber(x));
    dxf.setValue(*at[3], formatNumber(y));
  } else if (at[4]) {
    dxf.insert(*at[4] + 1, 21, formatNumber(y));
    dxf.insert(*at[4] + 1, 11, formatNumber(x));
    end += 2;
  }
  return true;
}

}  // namespace

int isDwgFile(const char* path) {
  if (!path) return 0;
  return qbase::EqualNoCase(qbase::ExtensionOf(path), ".dwg") ? 1 : 0;
}

std::vector<std::string> splitConverterPattern(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(std::move(current));
      current.clear();
      any = false;
    } else if (c != '\r' && c != '\n') {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(std::move(current));
  return args;
}

DwgConverter loadDwgConverter() {
  DwgConverter converter;
  std::string dataFile = engine().programFolder + "adinit.dat";
  if (std::optional<std::string> text = qbase::ReadWholeFile(dataFile)) {
    std::string_view rest(*text);
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      std::string_view line = trimmed(rest.substr(0, nl));
      rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
      if (line.empty() || line.front() == '#') continue;
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view key = trimmed(line.substr(0, eq));
      std::vector<std::string> args = splitConverterPattern(std::string(line.substr(eq + 1)));
      if (qbase::EqualNoCase(key, "read")) converter.read = std::move(args);
      else if (qbase::EqualNoCase(key, "write")) converter.write = std::move(args);
    }
    return converter;
  }
  if (onSearchPath("dwg2dxf")) converter.read = {"dwg2dxf", "-y", "-o", "{out}", "{in}"};
  if (onSearchPath("dxf2dwg")) converter.write = {"dxf2dwg", "-y", "--as", "{version}", "-o", "{out}", "{in}"};
  return converter;
}

bool repairDwgEntities(const std::string& dxfPath) {
  std::optional<std::string> text = qbase::ReadWholeFile(dxfPath);
  if (!text) return false;
  DxfPairs dxf = splitPairs(*text);
  Extents ext = headerExtents(dxf);
  Linetypes linetypes = linetypeTable(dxf);
  int linetypeFixes = 0, textFixes = 0;
  bool inEntities = false;  // in BLOCKS or ENTITIES
  bool inBlocks = false;
  for (size_t i = 0; i < dxf.pairs(); ++i) {
    if (dxf.code(i) != 0) continue;
    std::string_view kind = dxf.value(i);
    if (kind == "SECTION" && i + 1 < dxf.pairs() && dxf.code(i + 1) == 2) {
      inBlocks = dxf.value(i + 1) == "BLOCKS";
      inEntities = inBlocks || dxf.value(i + 1) == "ENTITIES";
      continue;
    }
    if (!inEntities || kind == "ENDSEC") continue;
    size_t end = i + 1;
    while (end < dxf.pairs() && dxf.code(end) != 0) ++end;
    // Only block definitions' entities take the default linetype here: a model or paper
    // space entity keeps its linetype's name, for which the read's repair adds a record.
    for (size_t g = i + 1; g < end && inBlocks && !linetypes.fallback.empty(); ++g)
      if (dxf.code(g) == 6 && !linetypes.known(dxf.value(g))) {
        dxf.setValue(g, linetypes.fallback);
        ++linetypeFixes;
      }
    if (kind == "TEXT" && repairText(dxf, i, end, ext)) ++textFixes;
    i = end - 1;
  }
  if (linetypeFixes > 0)
    appendLog(LogText("＊ 線種のない要素 %d 個の線種を %s にしました。", linetypeFixes, linetypes.fallback.c_str()).c_str());
  if (textFixes > 0) appendLog(LogText("＊ 範囲外の値を持つ文字要素 %d 個を修正しました。", textFixes).c_str());
  if (linetypeFixes == 0 && textFixes == 0) return true;
  std::string out;
  out.reserve(text->size() + 64);
  for (const std::string& line : dxf.lines) out += line;
  return qbase::WriteFileSafely(dxfPath, out);
}

std::string dwgToTempDxf(const char* path) {
  StatusRecord& st = status();
  st.setCaption("ＤＷＧファイル読み込み準備中（第１次）...");
  st.setMessage("");
  st.setProgress(0);
  std::string temp = qbase::CreateTempFile(qbase::TempFolder(), "ENG", ".DXF");
  if (temp.empty()) {
    failRead("！ テンポラリファイルが作れません。");
    return {};
  }
  DwgConverter converter = loadDwgConverter();
  if (converter.read.empty()) {
    qbase::RemoveFile(temp);
    appendLog(LogText("？ %s", kNoDwgConverter).c_str());
    failRead("！ DWG読み込み準備に失敗しました。", kNoDwgConverter);
    return {};
  }
  RunEnd end = runConverter(fillPattern(converter.read, path, temp, dwgVersionNames(DXF_UNDEFINED)));
  const char* failure = nullptr;
  if (end == RunEnd::Stopped) failure = "！ DWG読み込み準備を中止しました。";
  else if (end != RunEnd::Done || !isTextDxf(temp)) failure = "！ DWG読み込み準備に失敗しました。";
  if (!failure) {
    st.setCaption("ＤＷＧファイル読み込み準備中（第２次）...");
    st.setMessage("");
    st.setProgress(0);
    if (!repairDwgEntities(temp)) failure = "！ DWGファイルの解析に失敗しました。";
  }
  if (failure) {
    qbase::RemoveFile(temp);
    failRead(failure);
    return {};
  }
  st.setProgress(100);
  return temp;
}

int dxfToDwg(int slot, const char* outputPath) {
  StatusRecord& st = status();
  std::string temp = qbase::CreateTempFile(qbase::TempFolder(), "ENG", ".DXF");
  if (temp.empty()) {
    failWrite("！ テンポラリファイルが作れません。", 4);
    return 0;
  }
  if (dxfWriteFile(slot, temp.c_str(), 1) != 1) {
    qbase::RemoveFile(temp);
    st.setProgress(-1);
    return 0;
  }
  DwgConverter converter = loadDwgConverter();
  if (converter.write.empty()) {
    qbase::RemoveFile(temp);
    appendLog(LogText("？ %s", kNoDwgConverter).c_str());
    failWrite("！ DWG出力準備に失敗しました。", 4, kNoDwgConverter);
    return 0;
  }
  // One converter run both loads the temporary file and saves the DWG, so the
  // output has this one caption and no separate loading stage with its messages.
  st.setCaption("ＤＷＧファイル出力中 ...");
  st.setMessage("");
  st.setProgress(0);
  st.setOutputError(0);
  // The converter writes beside the target; the target is replaced only by a whole file.
  std::string output(outputPath);
  // A bare file name is staged in the working folder it is written to, not in the system's temporary folder.
  std::string folder = qbase::FolderOf(output);
  std::string staged = qbase::CreateTempFile(folder.empty() ? std::string("./") : folder, ".dwg-", ".tmp");
  RunEnd end = staged.empty() ? RunEnd::Failed
                              : runConverter(fillPattern(converter.write, temp, staged,
                                                         dwgVersionNames(determineDxfVersion(slot, 1))));
  qbase::RemoveFile(temp);
  const char* failure = nullptr;
  int outputError = -1;
  if (end == RunEnd::Stopped) failure = "！ DWGファイル出力準備を中止しました。";
  else if (end == RunEnd::CannotStart) failure = "！ DWG出力準備に失敗しました。", outputError = 4;
  else if (end != RunEnd::Done || qbase::FileSize(staged).value_or(0) == 0 ||
           !qbase::ReplaceWithTemporary(staged, output))
    failure = "！ DWGファイル出力に失敗しました。";
  if (failure) {
    if (!staged.empty()) qbase::RemoveFile(staged);
    failWrite(failure, outputError);
    return 0;
  }
  st.setProgress(100);
  return 1;
}

void installDwgBridge() {
  JobSteps& steps = jobSteps();
  steps.isDwgFile = isDwgFile;
  steps.dwgToDxf = [](const char* path, std::string& dxfPath) {
    dxfPath = dwgToTempDxf(path);
    return dxfPath.empty() ? 0 : 1;
  };
  steps.writeDwg = [](const char* path) { return dxfToDwg(DB_CNV, path); };
}

namespace {
const bool gDwgBridgeInstalled = (installDwgBridge(), true);
}

}  // namespace tessaly
