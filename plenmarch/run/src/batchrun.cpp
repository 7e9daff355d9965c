#include "plenmarch/batchrun.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>

#include "plenmarch/runstate.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qui/msgbox.h"

namespace plenmarch {
namespace {

// CP932 text in the encoding of the user's locale (UTF-8 when it cannot be converted).
std::string LocaleText(const std::string& cp932) {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (!codeset || qbase::EqualNoCase(codeset, "UTF-8")) return qbase::ToUtf8(cp932);
  iconv_t cd = iconv_open((std::string(codeset) + "//TRANSLIT").c_str(), "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return qbase::ToUtf8(cp932);
  std::string out(cp932.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(cp932.data());
  std::size_t inLeft = cp932.size(), outLeft = out.size();
  char* to = out.data();
  const bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return qbase::ToUtf8(cp932);
  out.resize(out.size() - outLeft);
  return out;
}

// While it lives every message box is printed to standard error with the file in work,
// and every question is answered No.
class UnattendedMessages {
 public:
  UnattendedMessages() {
    qui::SetMessageBoxAnswer([](const std::string& text, const std::string& caption, unsigned type) {
      std::string line = "plenmarch: ";
      const std::string& file = RunState().inputPath;
      if (!file.empty())
        line += file + ": ";
      else if (!caption.empty())
        line += caption + ": ";
      std::string flat = text;
      while (!flat.empty() && (flat.back() == '\n' || flat.back() == '\r')) flat.pop_back();
      for (char& c : flat)
        if (c == '\n' || c == '\r') c = ' ';
      std::fprintf(stderr, "%s\n", LocaleText(line + flat).c_str());
      return (type & 0xF) == qui::MB_YESNO ? qui::IDNO : qui::IDOK;
    });
  }
  ~UnattendedMessages() { qui::SetMessageBoxAnswer(nullptr); }
};

constexpr unsigned kParameterError = qui::MB_OK | qui::MB_ICONWARNING;
const char* const kParameterCaption = "ﾊﾟﾗﾒｰﾀｴﾗｰ";

// A refusal before any file: its own message, then the run's.
int Refuse(const std::string& text) {
  if (!text.empty()) qui::MessageBox(text, kParameterCaption, kParameterError);
  qui::MessageBox("変換に失敗しました。", "変換ｴﾗｰ", qui::MB_OK | qui::MB_ICONWARNING);
  return kRunRefused;
}

bool HasVectorWriter(const CBatchSettings& s) { return !s.VECT || s.OUTTYPE == kOutR14Dxf || s.OUTTYPE == kOutR12jDxf; }

}  // namespace

int RunAutomatic(const std::string& paramFile, const std::string& listFile) {
  CBatchJob job;
  return RunAutomatic(paramFile, listFile, job);
}

int RunAutomatic(const std::string& paramFile, const std::string& listFile, CBatchJob& job) {
  UnattendedMessages unattended;
  BatchRunState& run = RunState();
  run.inputPath.clear();
  SetAbort(false);
  SetPumpHandler(nullptr);
  if (!qbase::IsFile(paramFile) &&
      qui::MessageBox("変換設定ﾌｧｲﾙが見つかりません。\nデフォルト値で変換しますか？", kParameterCaption,
                      qui::MB_YESNO | qui::MB_ICONWARNING) != qui::IDYES)
    return Refuse(std::string());
  if (!qbase::IsFile(listFile)) return Refuse("入力ﾌｧｲﾙﾘｽﾄﾌｧｲﾙが見つかりません。");
  CBatchSettings settings;
  CInputListFile list;
  settings.ReadParamFile(paramFile);
  list.Read(listFile);
  if (!settings.Validate()) return Refuse(settings.GetMessage() + "\n\n" + settings.GetDetail());
  if (!qbase::IsFolder(list.GetOutputFolder())) return Refuse("出力先が見つかりません。");
  if (!HasVectorWriter(settings))
    return Refuse("出力ファイル形式 " + std::to_string(settings.OUTTYPE) + " はこのシステムでは出力できません。");

  bool allConverted = true;
  for (int i = 0; i < list.GetCount(); ++i) {
    run.Reset();
    if (AbortRequested()) break;
    const std::string input = list.GetItem(i);
    run.inputPath = input;
    run.busy = 1;
    if (!qbase::IsFile(input)) {
      ShowJobMessage(kMsgCannotRead);
      allConverted = false;
      continue;
    }
    if (job.ConvertFile(input, list.GetOutputFolder(), settings) != 1) allConverted = false;
  }
  run.busy = 0;
  run.inputPath.clear();
  return allConverted ? kEveryFileConverted : kSomeFileFailed;
}

}  // namespace plenmarch
