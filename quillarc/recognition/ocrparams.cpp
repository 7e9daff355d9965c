// The recognition parameters in the registry: per user, seeded from the machine's values.
#include <optional>

#include "qbase/registry.h"
#include "recognition/ocrengine.h"

namespace quillarc {
namespace {

// The character-kind flags and their bits of the mask.
struct KindFlag {
  const char* name;
  std::uint16_t bit;
};
constexpr KindFlag kKindFlags[] = {{"PRM_CHAR_SYMBOL", 1}, {"PRM_CHAR_ALPHA", 2}, {"PRM_CHAR_NUMBER", 4},
                                   {"PRM_CHAR_HIRA", 8},   {"PRM_CHAR_KATA", 16}, {"PRM_CHAR_KANJI1", 32},
                                   {"PRM_CHAR_KANJI2", 64}};

// The values that are plain fields of the block, in the order they are read and written
// around the character kinds.
struct Field {
  const char* name;
  std::uint16_t YndRecogParam::*field;
};
constexpr Field kLeading[] = {{"PRM_REGION", &YndRecogParam::region},     {"PRM_MODE", &YndRecogParam::mode},
                              {"PRM_STYLE", &YndRecogParam::style},       {"PRM_DANGUMI", &YndRecogParam::dangumi},
                              {"PRM_KASURE", &YndRecogParam::kasure},     {"PRM_WORD_CHECK", &YndRecogParam::wordCheck},
                              {"PRM_CHAR_KIND", &YndRecogParam::charKind}};
constexpr Field kTrailing[] = {
    {"PRM_SPACE_CHAR", &YndRecogParam::spaceChar},   {"PRM_SPACE_LINE", &YndRecogParam::spaceLine},
    {"PRM_CR_INS", &YndRecogParam::crIns},           {"PRM_CR_DERIMIT", &YndRecogParam::crDerimit},
    {"PRM_HALF_SYMBOL", &YndRecogParam::halfSymbol}, {"PRM_HALF_ALPHA", &YndRecogParam::halfAlpha},
    {"PRM_HALF_NUM", &YndRecogParam::halfNum},       {"PRM_HALF_KATA", &YndRecogParam::halfKata}};

// The 21 values a new user key takes from the machine's (the last two half-width switches
// are not among them).
constexpr const char* kSeeded[] = {
    "PRM_REGION",     "PRM_MODE",        "PRM_STYLE",       "PRM_DANGUMI",    "PRM_KASURE",      "PRM_WORD_CHECK",
    "PRM_CHAR_KIND",  "PRM_CHAR_ALL",    "PRM_CHAR_SYMBOL", "PRM_CHAR_ALPHA", "PRM_CHAR_NUMBER", "PRM_CHAR_HIRA",
    "PRM_CHAR_KATA",  "PRM_CHAR_KANJI1", "PRM_CHAR_KANJI2", "PRM_SPACE_CHAR", "PRM_SPACE_LINE",  "PRM_CR_INS",
    "PRM_CR_DERIMIT", "PRM_HALF_SYMBOL", "PRM_HALF_ALPHA"};

}  // namespace

void COcrEngine::SetDefaultParameters() {
  params_ = YndRecogParam{};
  params_.region = 1;
  params_.mode = 1;
  params_.style = 2;
  params_.wordCheck = 1;
  params_.charKind = 1;
  params_.charMask = 127;
  params_.crIns = params_.crDerimit = params_.spaceChar = params_.spaceLine = 1;
  params_.halfAlpha = params_.halfNum = 1;
}

void COcrEngine::LoadParameters() {
  SetDefaultParameters();
  std::optional<qbase::RegKey> user = qbase::RegKey::Open(qbase::RegRoot::CurrentUser, kOcrParameterKey);
  if (!user) {
    const std::optional<qbase::RegKey> machine = qbase::RegKey::Open(qbase::RegRoot::LocalMachine, kOcrParameterKey);
    if (!machine) return;
    user = qbase::RegKey::Create(qbase::RegRoot::CurrentUser, kOcrParameterKey);
    if (!user) return;
    for (const char* name : kSeeded)
      if (const std::optional<std::uint32_t> v = machine->QueryDword(name)) user->SetDword(name, *v);
  }
  for (const Field& f : kLeading)
    if (const std::optional<std::uint32_t> v = user->QueryDword(f.name))
      params_.*f.field = static_cast<std::uint16_t>(*v);
  for (const Field& f : kTrailing)
    if (const std::optional<std::uint32_t> v = user->QueryDword(f.name))
      params_.*f.field = static_cast<std::uint16_t>(*v);
  // The stored character kinds are written for other programs; every kind is read.
  params_.charMask = 127;
}

void COcrEngine::SaveParameters() {
  std::optional<qbase::RegKey> user = qbase::RegKey::Open(qbase::RegRoot::CurrentUser, kOcrParameterKey);
  if (!user) return;
  // Each field is stored whole (16 bits), not cut to its low byte, so that what is read
  // back at the next start is what was in force.
  for (const Field& f : kLeading) user->SetDword(f.name, params_.*f.field);
  user->SetDword("PRM_CHAR_ALL", (params_.charMask & 127) != 0 ? 1 : 0);
  for (const KindFlag& k : kKindFlags) user->SetDword(k.name, (params_.charMask & k.bit) != 0 ? 1 : 0);
  for (const Field& f : kTrailing) user->SetDword(f.name, params_.*f.field);
}

void COcrEngine::SetJapanesePreset() {
  params_.charKind = 1;
  params_.charMask = 127;
  params_.halfSymbol = 0;
}

void COcrEngine::SetAlphanumericPreset() {
  params_.charKind = 2;
  params_.charMask = 7;
  params_.halfSymbol = 1;
}

}  // namespace quillarc
