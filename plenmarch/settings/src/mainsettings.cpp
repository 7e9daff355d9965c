/*
 * Moves the main dialog's values between the RAST_EDIT section of a profile file, MainDialogValues
 * and the batch record. The rotation is a list position from 0 to 2 in the file and in the values
 * but an angle in degrees in the record, so ROTATEANG means different things in the two.
 */
#include "plenmarch/mainsettings.h"

#include <cmath>

#include "qbase/profile.h"
#include "settingstext.h"

namespace plenmarch {
namespace {

constexpr const char* kSection = "RAST_EDIT";

}  // namespace

void ReadSettingsFile(const std::string& path, MainDialogValues* v) {
  const qbase::IniDocument doc = qbase::IniDocument::Load(path);
  // A key missing from the file leaves the field as the caller set it, so v must hold usable
  // values before the call; a key without a number gives 0.
  auto integer = [&doc](const char* key, std::int32_t* field) {
    if (std::optional<std::string> text = doc.Get(kSection, key)) *field = LeadingInt(text->c_str());
  };
  auto real = [&doc](const char* key, double* field) {
    if (std::optional<std::string> text = doc.Get(kSection, key)) *field = LeadingReal(text->c_str());
  };
  if (std::optional<std::string> folder = doc.Get(kSection, "OUTPUTPATH")) v->outputFolder = *folder;
  integer("FILTER", &v->filter);
  real("FILTERW", &v->filterWidth);
  real("FILTERH", &v->filterHeight);
  integer("ROTATE", &v->rotate);
  // Read into a copy: a position outside 0 to 2, say 5, is dropped and the old one stays.
  std::int32_t index = v->rotateIndex;
  integer("ROTATEANG", &index);
  if (index >= 0 && index <= 2) v->rotateIndex = index;
  integer("DPI", &v->dpi);
  real("DPIVAL", &v->dpiValue);
  integer("HORIVERT", &v->skew);
  integer("VECT", &v->vectorise);
}

bool WriteSettingsFile(const std::string& path, const MainDialogValues& v) {
  return qbase::EditIniFile(path, [&v](qbase::IniDocument& doc) {
    bool ok = true;
    // Set stands before ok, so one failure does not keep the later keys from being set; the result
    // still turns false.
    auto put = [&](const char* key, const std::string& value) { ok = doc.Set(kSection, key, value) && ok; };
    put("OUTPUTPATH", v.outputFolder);
    put("FILTER", Int(v.filter));
    put("FILTERW", Fixed6(v.filterWidth));
    put("FILTERH", Fixed6(v.filterHeight));
    put("ROTATE", Int(v.rotate));
    put("ROTATEANG", Int(v.rotateIndex));
    put("DPI", Int(v.dpi));
    put("DPIVAL", Fixed6(v.dpiValue));
    put("HORIVERT", Int(v.skew));
    put("VECT", Int(v.vectorise));
    return ok;
  });
}

void ValuesToRecord(const MainDialogValues& v, CBatchSettings* r) {
  r->FILTER = v.filter;
  r->FILTERW = v.filterWidth;
  r->FILTERH = v.filterHeight;
  r->HORIVERT = v.skew;
  r->ROTATE = v.rotate;
  r->ROTATEANG = (v.rotateIndex + 1) * 90.0;
  r->DPI = v.dpi;
  r->DPIVAL = v.dpiValue;
  r->VECT = v.vectorise;
}

void RecordToValues(const CBatchSettings& r, MainDialogValues* v) {
  v->filter = r.FILTER;
  v->filterWidth = r.FILTERW;
  v->filterHeight = r.FILTERH;
  v->skew = r.HORIVERT;
  v->rotate = r.ROTATE;
  // The inverse of ValuesToRecord; angles the list does not hold show its nearest end.
  const double index = std::trunc(r.ROTATEANG / 90.0) - 1;
  // 135 gives trunc(1.5) - 1 = 0; 360 gives 3 and shows 2; 0 gives -1 and shows 0. The comparisons
  // come before the cast, which a huge angle would overflow, and NaN fails both and shows 0.
  v->rotateIndex = index >= 2 ? 2 : index >= 0 ? static_cast<std::int32_t>(index) : 0;
  v->dpi = r.DPI;
  v->dpiValue = r.DPIVAL;
  v->vectorise = r.VECT;
}

}  // namespace plenmarch
