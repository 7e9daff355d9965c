#include "plenmarch/batchsettings.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qbase/files.h"
#include "qbase/profile.h"
#include "settingstext.h"
#include "shell/units.h"

namespace plenmarch {
namespace {

constexpr const char* kRastEdit = "RAST_EDIT";
constexpr const char* kVectEdit = "VECT_EDIT";
constexpr const char* kLayerLineWidth = "LAYER_LINE_WIDTH";

constexpr const char* kCnvParam = "CNVPARAM";
constexpr const char* kCnvMulti = "CNVMULTI";
constexpr const char* kCnvBatch = "CNVBATCH";

// Parameter file values are read into a buffer of 30 characters; .cnv reals into 256.
constexpr unsigned kParamValueSize = 30;
constexpr unsigned kCnvRealSize = 256;

std::string Numbered(const char* base, int n) { return base + std::to_string(n); }

const char* Switch(std::int32_t on) { return on ? "ON" : "OFF"; }

bool InRange(double value, double min, double max) { return value >= min && value <= max; }

// One section of a parameter file read through the profile functions.
class ParamReader {
 public:
  ParamReader(const std::string& path, const char* section) : path_(path), section_(section) {}
  std::string Text(const std::string& key, const char* def, unsigned size = kParamValueSize) const {
    std::string buf(size, '\0');
    qbase::GetPrivateProfileString(section_, key.c_str(), def, buf.data(), size, path_.c_str());
    buf.resize(std::strlen(buf.c_str()));
    return buf;
  }
  std::int32_t Switch(const char* key, const char* def) const { return strcasecmp(Text(key, def).c_str(), "ON") == 0; }
  double Real(const std::string& key, const char* def) const { return LeadingReal(Text(key, def).c_str()); }
  std::int32_t Integer(const std::string& key, const char* def) const { return LeadingInt(Text(key, def).c_str()); }

 private:
  const std::string& path_;
  const char* section_;
};

// The record's lengths to and from pixels at dpi, in the unit CNVUNIT names.
double LengthToPixels(std::uint8_t cnvUnit, double value, double dpi) {
  return quillarc::ConvertToPixel(cnvUnit ? quillarc::kUnitInch : quillarc::kUnitMm, value, dpi);
}
double PixelsToLength(std::uint8_t cnvUnit, double pixels, double dpi) {
  return cnvUnit ? quillarc::ConvertToInch(quillarc::kUnitPixel, pixels, dpi)
                 : quillarc::ConvertToMm(quillarc::kUnitPixel, pixels, dpi);
}

}  // namespace

namespace {
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}
}  // namespace

double LeadingReal(const char* text) { return strtod_l(text, nullptr, CLocale()); }

std::int32_t LeadingInt(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<std::int32_t>(value);
}

std::string Fixed6(double value) {
  char text[400];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, result.ptr);
}

UnitRange GetUnitRange(int unitKind, double resolution) {
  auto fromPixels = [&](double pixels) {
    switch (unitKind) {
      case quillarc::kUnitMm: return quillarc::ConvertToMm(quillarc::kUnitPixel, pixels, resolution);
      case quillarc::kUnitCm: return quillarc::ConvertToCm(quillarc::kUnitPixel, pixels, resolution);
      case quillarc::kUnitMetre: return quillarc::ConvertToMetre(quillarc::kUnitPixel, pixels, resolution);
      case quillarc::kUnitInch: return quillarc::ConvertToInch(quillarc::kUnitPixel, pixels, resolution);
      default: return pixels;
    }
  };
  return {fromPixels(1.0), fromPixels(1000000.0)};
}

CBatchSettings::CBatchSettings() {
  for (int i = 0; i < kWidthClassCount; ++i) {
    LAYERWIDTH[i] = (i + 1) * 4.0;
    // Colour indexes run 0 to 6; the eighth pair keeps the last one.
    LAYERCOL[i] = i / 2 < 6 ? i / 2 : 6;
  }
}

void CBatchSettings::ReadParamFile(const std::string& file) {
  const std::string from = file.empty() ? path : file;
  const ParamReader rast(from, kRastEdit), vect(from, kVectEdit), widths(from, kLayerLineWidth);
  FILTER = rast.Switch("FILTER", "OFF");
  FILTERW = rast.Real("FILTERW", "5");
  FILTERH = rast.Real("FILTERH", "5");
  HORIVERT = rast.Switch("HORIVERT", "ON");
  ROTATE = rast.Switch("ROTATE", "OFF");
  ROTATEANG = rast.Real("ROTATEANG", "0.0");
  DPI = rast.Switch("DPI", "OFF");
  DPIVAL = rast.Real("DPIVAL", "400");
  VECT = rast.Switch("VECT", "OFF");
  OUTRASTER = vect.Switch("OUTRASTER", "ON");
  OUTTYPE = vect.Integer("OUTTYPE", "0");
  ENABLELAYER = vect.Switch("ENABLELAYER", "OFF");
  CNVUNIT = static_cast<std::uint8_t>(vect.Integer("CNVUNIT", "0"));
  CNVTYPE = vect.Integer("CNVTYPE", "0");
  CNVMODE = static_cast<std::uint8_t>(vect.Integer("CNVMODE", "0"));
  CADHORIVERT = vect.Switch("CADHORIVERT", "OFF");
  CADHORIVERTANG = vect.Real("CADHORIVERTANG", "0");
  CADHORIVERTLEN = vect.Real("CADHORIVERTLEN", "10");
  CNVSMOOTH = vect.Integer("CNVSMOOTH", "OFF");
  MAXLINEWIDTH = vect.Real("MAXLINEWIDTH", "10");
  GAP = vect.Switch("GAP", "OFF");
  POLYCUT = vect.Switch("POLYCUT", "OFF");
  POLYCUTNUM = vect.Integer("POLYCUTNUM", "0");
  for (int n = 1; n <= kWidthClassCount; ++n) {
    LAYERWIDTH[n - 1] = widths.Real(Numbered("LAYERWIDTH", n), "0");
    LAYERCOL[n - 1] = widths.Integer(Numbered("LAYERCOL", n), "0");
  }
  OUTBLOCK = vect.Switch("OUTBLOCK", "0");
  path = from;
}

bool CBatchSettings::WriteParamFile(const std::string& file, bool onlyNeeded) {
  if (!file.empty()) path = file;
  return qbase::EditIniFile(path, [&](qbase::IniDocument& doc) {
    bool ok = true;
    auto put = [&](const char* section, const std::string& key, const std::string& value) {
      ok = doc.Set(section, key, value) && ok;
    };
    put(kRastEdit, "FILTER", Switch(FILTER));
    put(kRastEdit, "FILTERW", Fixed6(FILTERW));
    put(kRastEdit, "FILTERH", Fixed6(FILTERH));
    put(kRastEdit, "HORIVERT", Switch(HORIVERT));
    put(kRastEdit, "ROTATE", Switch(ROTATE));
    put(kRastEdit, "ROTATEANG", Fixed6(ROTATEANG));
    put(kRastEdit, "DPI", Switch(DPI));
    put(kRastEdit, "DPIVAL", Fixed6(DPIVAL));
    put(kRastEdit, "VECT", Switch(VECT));
    if (onlyNeeded && !VECT) return ok;
    put(kVectEdit, "OUTTYPE", Int(OUTTYPE));
    put(kVectEdit, "ENABLELAYER", Switch(ENABLELAYER));
    put(kVectEdit, "CNVUNIT", Int(CNVUNIT));
    put(kVectEdit, "CNVTYPE", Int(CNVTYPE));
    put(kVectEdit, "CNVMODE", Int(CNVMODE));
    put(kVectEdit, "CADHORIVERT", Switch(CADHORIVERT));
    put(kVectEdit, "CADHORIVERTANG", Fixed6(CADHORIVERTANG));
    put(kVectEdit, "CADHORIVERTLEN", Fixed6(CADHORIVERTLEN));
    put(kVectEdit, "CNVSMOOTH", Int(CNVSMOOTH));
    put(kVectEdit, "MAXLINEWIDTH", Fixed6(MAXLINEWIDTH));
    put(kVectEdit, "GAP", Switch(GAP));
    put(kVectEdit, "POLYCUT", Switch(POLYCUT));
    put(kVectEdit, "POLYCUTNUM", Int(POLYCUTNUM));
    if (onlyNeeded && CNVTYPE != 3) return ok;
    for (int n = 1; n <= kWidthClassCount; ++n)
      put(kLayerLineWidth, Numbered("LAYERWIDTH", n), Fixed6(LAYERWIDTH[n - 1]));
    for (int n = 1; n <= kWidthClassCount; ++n) put(kLayerLineWidth, Numbered("LAYERCOL", n), Int(LAYERCOL[n - 1]));
    put(kVectEdit, "OUTBLOCK", Switch(OUTBLOCK));
    return ok;
  });
}

bool CBatchSettings::Validate() {
  message_ = "No Error.";
  detail_.clear();
  auto fault = [this](std::string message, std::string detail) {
    message_ = std::move(message);
    detail_ = std::move(detail);
    return false;
  };
  UnitRange range = GetUnitRange(quillarc::kUnitMm);
  const std::string between = Fixed6(range.min) + "から" + Fixed6(range.max);
  if (FILTER && !InRange(FILTERW, range.min, range.max))
    return fault("ゴミ取り幅は、" + between + "を設定してください。", "[RAST_EDIT]\nFILTERW=" + Fixed6(FILTERW));
  if (FILTER && !InRange(FILTERH, range.min, range.max))
    return fault("ゴミ取り高さは、" + between + "を設定してください。", "[RAST_EDIT]\nFILTERH=" + Fixed6(FILTERH));
  if (ROTATE && !InRange(ROTATEANG, 0.0, 360.0))
    return fault("回転角度は、0°から360°を設定してください。", "[RAST_EDIT]\nROTATEANG=" + Fixed6(ROTATEANG));
  if (DPI && !InRange(DPIVAL, 30.0, 2000.0))
    return fault("解像度は、30から2000を設定してください。", "[RAST_EDIT]\nDPIVAL=" + Fixed6(DPIVAL));
  range = GetUnitRange(CNVUNIT ? quillarc::kUnitInch : quillarc::kUnitMm);
  const std::string lengthRange = Fixed6(range.min) + "から" + Fixed6(range.max);
  if (!VECT) return true;
  if (OUTTYPE < kOutR14Dxf || OUTTYPE > kOutCadFormat)
    return fault(
        "出力ファイル形式は、\n0:R14 DXF/1:R14 DWG/2:R12J DXF/3:R12J DWG/4:PIW:5\nのいずれかを設定してください。",
        "[VECT_EDIT]\nOUTTYPE=" + Int(OUTTYPE));
  if (CNVUNIT > 1)
    return fault("変換単位系は、\n0:ミリ/1:インチ\nのいずれかを設定してください。",
                 "[VECT_EDIT]\nCNVUNIT=" + Int(CNVUNIT));
  if (CNVTYPE < 0 || CNVTYPE > 3)
    return fault("レイヤ分割は、\n0:単一レイヤ/1:レイヤ分割/2:要素分割/3:線幅分割\nのいずれかを設定してください。",
                 "[VECT_EDIT]\nCNVTYPE=" + Int(CNVTYPE));
  if (CNVMODE > 1)
    return fault("変換モードは、\n0:CAD/1:MAP\nのいずれかを設定してください。", "[VECT_EDIT]\nCNVMODE=" + Int(CNVMODE));
  if (CNVMODE == 0 && CADHORIVERT && !InRange(CADHORIVERTANG, 0.0, 45.0))
    return fault("水平垂直補正の傾きは、0から45を設定してください。",
                 "[VECT_EDIT]\nCADHORIVERTANG=" + Fixed6(CADHORIVERTANG));
  if (CNVMODE == 0 && CADHORIVERT && !InRange(CADHORIVERTLEN, range.min, range.max))
    return fault("水平垂直補正の長さは、" + lengthRange + "を設定してください。",
                 "[VECT_EDIT]\nCADHORIVERTLEN=" + Fixed6(CADHORIVERTLEN));
  if (CNVMODE == 1 && (CNVSMOOTH < 1 || CNVSMOOTH > 9))
    return fault("変換精度は、1(低)から9(高)を設定してください。", "[VECT_EDIT]\nCNVSMOOTH=" + Int(CNVSMOOTH));
  if (CNVMODE == 1 && !InRange(MAXLINEWIDTH, range.min, range.max))
    return fault("線幅最大値は、" + lengthRange + "を設定してください。",
                 "[VECT_EDIT]\nMAXLINEWIDTH=" + Fixed6(MAXLINEWIDTH));
  if (POLYCUT && POLYCUTNUM < 2)
    return fault("ポリライン頂点数制限値は、2から2147483647を設定してください。",
                 "[VECT_EDIT]\nPOLYCUTNUM=" + Int(POLYCUTNUM));
  if (CNVTYPE != 3) return true;
  for (int i = 0; i < kWidthClassCount; ++i) {
    const double low = i == 0 ? range.min : LAYERWIDTH[i - 1];
    if (!InRange(LAYERWIDTH[i], low, range.max))
      return fault("線幅設定値は、\n" + Fixed6(range.min) + "より大きく1つ前の線幅より大きい値で、かつ" +
                       Fixed6(range.max) + "より小さい値\nを設定してください。",
                   "[LAYER_LINE_WIDTH]\n" + Numbered("LAYERWIDTH", i + 1) + "=" + Fixed6(LAYERWIDTH[i]));
  }
  for (int i = 0; i < kWidthClassCount; ++i) {
    if (LAYERCOL[i] < 0 || LAYERCOL[i] > 6)
      return fault("レイヤ色は、0から6を設定してください。",
                   "[LAYER_LINE_WIDTH]\n" + Numbered("LAYERCOL", i + 1) + "=" + Int(LAYERCOL[i]));
  }
  return true;
}

void CBatchSettings::ToCnvParams(quillarc::CnvParams* target, double dpi) const {
  target->CNVUNIT = CNVUNIT;
  target->SEPLAYER = 0;
  for (int i = 0; i < kWidthClassCount; ++i) {
    target->LAYERWIDTH[i] = LengthToPixels(CNVUNIT, LAYERWIDTH[i], dpi);
    target->LAYERCOL[i] = LAYERCOL[i];
  }
  target->CNVMODE = CNVMODE;
  target->CNVSMOOTH = CNVSMOOTH;
  target->MAXLINEWIDTH = LengthToPixels(CNVUNIT, MAXLINEWIDTH, dpi);
  target->CNVTYPE = CNVTYPE;
  target->ENABLELAYER = static_cast<std::uint8_t>(ENABLELAYER);
  target->OUTTYPE = OUTTYPE;
  target->POLYCUT = POLYCUT;
  target->POLYCUTNUM = POLYCUTNUM;
  target->OUTRASTER = OUTRASTER;
  target->CADHORIVERT = CADHORIVERT;
  target->CADHORIVERTANG = CADHORIVERTANG;
  target->CADHORIVERTLEN = LengthToPixels(CNVUNIT, CADHORIVERTLEN, dpi);
  target->GAP = GAP;
  target->OUTBLOCK = OUTBLOCK;
}

void CBatchSettings::FromCnvParams(const quillarc::CnvParams& source) {
  CNVUNIT = source.CNVUNIT;
  for (int i = 0; i < kWidthClassCount; ++i) {
    LAYERWIDTH[i] = PixelsToLength(CNVUNIT, source.LAYERWIDTH[i], DPIVAL);
    LAYERCOL[i] = source.LAYERCOL[i];
  }
  CNVMODE = source.CNVMODE;
  CNVSMOOTH = source.CNVSMOOTH;
  MAXLINEWIDTH = PixelsToLength(CNVUNIT, source.MAXLINEWIDTH, DPIVAL);
  CNVTYPE = source.CNVTYPE;
  ENABLELAYER = source.ENABLELAYER;
  OUTTYPE = source.OUTTYPE;
  POLYCUT = source.POLYCUT;
  POLYCUTNUM = source.POLYCUTNUM;
  OUTRASTER = source.OUTRASTER;
  CADHORIVERT = source.CADHORIVERT;
  CADHORIVERTANG = source.CADHORIVERTANG;
  CADHORIVERTLEN = PixelsToLength(CNVUNIT, source.CADHORIVERTLEN, DPIVAL);
  GAP = source.GAP;
  OUTBLOCK = source.OUTBLOCK;
}

bool CBatchSettings::SaveCnvFile(const std::string& file) const {
  quillarc::CnvParams params;
  ToCnvParams(&params);
  return WriteBatchCnvFile(file.c_str(), params);
}

bool CBatchSettings::LoadCnvFile(const std::string& file) {
  if (!qbase::IsFile(file)) return false;
  // Keys whose missing value is the one before the read keep the record's own.
  quillarc::CnvParams params;
  ToCnvParams(&params);
  ReadBatchCnvFile(file.c_str(), &params);
  FromCnvParams(params);
  return true;
}

int CInputListFile::Read(const std::string& file) {
  Clear();
  const qbase::IniDocument doc = qbase::IniDocument::Load(file);
  outputFolder_ = doc.Get("OUTPUTPATH", "OUTPATH").value_or("");
  for (int n = 0;; ++n) {
    std::optional<std::string> item = doc.Get("INPUTFILES", Numbered("FILE", n));
    if (!item || item->empty()) break;
    items_.push_back(std::move(*item));
  }
  return GetCount();
}

void CInputListFile::Clear() {
  items_.clear();
  outputFolder_.clear();
}

const char* CInputListFile::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return items_[index].c_str();
}

bool CInputListFile::Write(const std::string& file, const std::vector<std::string>& items,
                           const std::string& outputFolder) {
  return qbase::EditIniFile(file, [&](qbase::IniDocument& doc) {
    doc.DeleteSection("INPUTFILES");
    bool ok = true;
    for (std::size_t n = 0; n < items.size(); ++n) ok = doc.Set("INPUTFILES", Numbered("File", int(n)), items[n]) && ok;
    return doc.Set("OUTPUTPATH", "OUTPATH", outputFolder) && ok;
  });
}

void ReadBatchCnvFile(const char* path, quillarc::CnvParams* p) {
  auto integer = [path](const char* section, const char* key, int def) {
    return qbase::GetPrivateProfileInt(section, key, def, path);
  };
  auto text = [path](const char* section, const std::string& key, const char* def) {
    char buf[kCnvRealSize];
    qbase::GetPrivateProfileString(section, key.c_str(), def, buf, sizeof buf, path);
    return std::string(buf);
  };
  p->SEPLAYER = static_cast<std::uint8_t>(integer(kCnvParam, "SEPLAYER", p->SEPLAYER));
  p->CNVTYPE = integer(kCnvParam, "CNVTYPE", p->CNVTYPE);
  p->ENABLELAYER = static_cast<std::uint8_t>(integer(kCnvParam, "ENABLELAYER", p->ENABLELAYER));
  p->CNVUNIT = static_cast<std::uint8_t>(integer(kCnvParam, "CNVUNIT", p->CNVUNIT));
  for (int n = 1; n <= kWidthClassCount; ++n) {
    p->LAYERWIDTH[n - 1] = LeadingReal(text(kCnvParam, Numbered("LAYERWIDTH", n), "").c_str());
    p->LAYERCOL[n - 1] = LeadingInt(text(kCnvParam, Numbered("LAYERCOL", n), "").c_str());
  }
  p->CNVMODE = static_cast<std::uint8_t>(integer(kCnvMulti, "CNVMODE", p->CNVMODE));
  p->CNVSMOOTH = integer(kCnvMulti, "CNVSMOOTH", p->CNVSMOOTH);
  p->MAXLINEWIDTH = LeadingReal(text(kCnvMulti, "MAXLINEWIDTH", "").c_str());
  p->OUTTYPE = integer(kCnvMulti, "OUTTYPE", 0);
  p->POLYCUT = integer(kCnvParam, "POLYCUT", 0);
  p->POLYCUTNUM = integer(kCnvParam, "POLYCUTNUM", 2);
  p->OUTRASTER = integer(kCnvBatch, "OUTRASTER", 0);
  p->CADHORIVERT = integer(kCnvBatch, "CADHORIVERT", 0);
  p->CADHORIVERTANG = LeadingReal(text(kCnvBatch, "CADHORIVERTANG", "5").c_str());
  p->CADHORIVERTLEN = LeadingReal(text(kCnvBatch, "CADHORIVERTLEN", "10").c_str());
  p->GAP = integer(kCnvBatch, "GAP", 0);
  p->OUTBLOCK = integer(kCnvBatch, "OUTBLOCK", 0);
}

bool WriteBatchCnvFile(const char* path, const quillarc::CnvParams& p) {
  return qbase::EditIniFile(path, [&p](qbase::IniDocument& doc) {
    bool ok = true;
    auto put = [&](const char* section, const std::string& key, const std::string& value) {
      ok = doc.Set(section, key, value) && ok;
    };
    put(kCnvParam, "SEPLAYER", Int(p.SEPLAYER));
    put(kCnvParam, "CNVTYPE", Int(p.CNVTYPE));
    put(kCnvParam, "ENABLELAYER", Int(p.ENABLELAYER));
    put(kCnvParam, "CNVUNIT", Int(p.CNVUNIT));
    for (int n = 1; n <= kWidthClassCount; ++n) put(kCnvParam, Numbered("LAYERWIDTH", n), Fixed6(p.LAYERWIDTH[n - 1]));
    for (int n = 1; n <= kWidthClassCount; ++n) put(kCnvParam, Numbered("LAYERCOL", n), Int(p.LAYERCOL[n - 1]));
    // The speckle filter keys carry fixed values; the batch editor filters the raster itself.
    put(kCnvMulti, "USEFILLTER", "0");
    put(kCnvMulti, "FILLTERHEIGHT", Fixed6(39.37008));
    put(kCnvMulti, "FILLTERWIDTH", Fixed6(39.37008));
    put(kCnvMulti, "CNVMODE", Int(p.CNVMODE));
    put(kCnvMulti, "CNVSMOOTH", Int(p.CNVSMOOTH));
    put(kCnvMulti, "MAXLINEWIDTH", Fixed6(p.MAXLINEWIDTH));
    put(kCnvMulti, "OUTTYPE", Int(p.OUTTYPE));
    put(kCnvParam, "POLYCUT", Int(p.POLYCUT));
    put(kCnvParam, "POLYCUTNUM", Int(p.POLYCUTNUM));
    put(kCnvBatch, "CADHORIVERT", Int(p.CADHORIVERT));
    put(kCnvBatch, "CADHORIVERTANG", Fixed6(p.CADHORIVERTANG));
    put(kCnvBatch, "CADHORIVERTLEN", Fixed6(p.CADHORIVERTLEN));
    put(kCnvBatch, "GAP", Int(p.GAP));
    put(kCnvBatch, "OUTBLOCK", Int(p.OUTBLOCK));
    return ok;
  });
}

}  // namespace plenmarch
