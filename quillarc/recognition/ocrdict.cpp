// The user word dictionary and the engine's files: what the program prepares at start-up,
// the words a confirmed run teaches, and the wrappers of the dictionary entries.
#include <string>
#include <string_view>

#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/profile.h"
#include "recognition/ocrengine.h"
#include "shell/paths.h"

namespace quillarc {

std::string UserDictionaryPath() { return UserDataFolder() + "Ocrsys/DIC/UserWord.dic"; }
std::string MasterDictionaryPath() { return ProgramFolder() + "Ocrsys/DIC/UserWord.dic"; }

int WriteOcrProgramDir(const std::string& iniPath, const std::string& folder) {
  qbase::WritePrivateProfileString("General", "ProgramDir", folder.c_str(), iniPath.c_str());
  return 1;
}

void PrepareOcrSettings() {
  COcrEngine& engine = OcrEngine();
  // The ini file goes with the settings: the program folder is not the user's to write.
  WriteOcrProgramDir(qbase::ConfigFolder() + "OcrSys.ini", ProgramFolder() + "Ocrsys/");
  engine.LoadParameters();
  // The dictionary is checked by the engine itself when it is installed; without it the
  // user's file is left alone unless there is none.
  const std::string path = UserDictionaryPath();
  const bool engineThere = OcrEngineInstalled() && engine.LoadLibraryQuietly();
  if (engineThere ? engine.PrepareUserDictionary(path, 1) : qbase::IsFile(path)) return;
  qbase::CreateFolderTree(qbase::FolderOf(path));
  qbase::CopyFile(MasterDictionaryPath(), path, true);
}

void SaveOcrSettings() { OcrEngine().SaveParameters(); }

int COcrEngine::PrepareUserDictionary(const std::string& path, int recreate) {
  if (!qbase::PathExists(path) || qbase::IsFolder(path)) return recreate ? CreateUserDictionary(path) : 0;
  if (CheckUserDictionary(path) || !recreate) return 1;
  if (!qbase::RemoveFile(path)) return 0;
  return CreateUserDictionary(path);
}

int COcrEngine::AddUserWords(COcrLineList& lines) {
  constexpr std::string_view kFullWidthSpace = "\x81\x40";
  for (int i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.GetLearn(i)) continue;
    const char* text = lines.GetLineText(i, nullptr);
    if (!text) continue;
    const std::string full = qbase::ToFullWidth(text);
    // Pieces between full-width spaces, empty ones included; a space is found only at a
    // character boundary.
    std::size_t start = 0;
    for (std::size_t at = 0; at < full.size(); at = qbase::CharNext(full, at)) {
      if (full.compare(at, 2, kFullWidthSpace) != 0) continue;
      AppendUserWord(full.substr(start, at - start));
      start = at + 2;
    }
    AppendUserWord(full.substr(start));
  }
  return 1;
}

int COcrEngine::CheckUserDictionary(const std::string& path) {
  auto check = Entry<std::int32_t (*)(const char*, std::int16_t, std::int32_t*)>("YndCheckUsrDic");
  std::int32_t error = 0;
  return check ? check(path.c_str(), 3, &error) : 0;
}

int COcrEngine::CreateUserDictionary(const std::string& path) {
  auto create = Entry<std::int32_t (*)(const char*, std::int16_t, std::int32_t*)>("YndCreateUsrDic");
  std::int32_t error = 0;
  return create ? create(path.c_str(), 3, &error) : 0;
}

int COcrEngine::LoadUserWordDictionary(const std::string& path) {
  auto load = Entry<std::int32_t (*)(const char*, std::int32_t*)>("YndLoadUsrWrdDic");
  std::int32_t error = 0;
  return load ? load(path.c_str(), &error) : 0;
}

int COcrEngine::AppendUserWord(const std::string& word) {
  auto append = Entry<std::int32_t (*)(const char*, std::int32_t*, std::int32_t*)>("YndAppendUsrWord");
  std::int32_t count = 0, error = 0;
  return append ? append(word.c_str(), &count, &error) : 0;
}

int COcrEngine::UnloadUserWordDictionary() {
  auto unload = Entry<std::int32_t (*)()>("YndUnloadUsrWrdDic");
  return unload ? unload() : 0;
}

}  // namespace quillarc
