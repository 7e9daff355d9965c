#include "shell/filereasons.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "qbase/files.h"

namespace quillarc {

std::string FileErrorReason(int errorCode) {
  switch (errorCode) {
    case 0: return {};
    case ENOENT: return "ファイルまたはフォルダが見つかりません。";
    case ENOTDIR: return "パスの途中がフォルダではありません。";
    case EACCES:
    case EPERM: return "アクセスが拒否されました。権限を確認してください。";
    case EROFS: return "読み取り専用の場所には書き込めません。";
    case ENOSPC:
    case EDQUOT: return "ディスクの空き容量が不足しています。";
    case EISDIR: return "同じ名前のフォルダがあります。";
    case ENAMETOOLONG: return "ファイル名が長すぎます。";
    case EMFILE:
    case ENFILE: return "開いているファイルが多すぎます。";
    case EBUSY:
    case ETXTBSY: return "ファイルは使用中です。";
    case EIO: return "入出力エラーが発生しました。";
    case EFBIG: return "ファイルが大きすぎます。";
    default: return "エラー番号 " + std::to_string(errorCode);
  }
}

std::string WriteFailureReason(const std::string& path, int errorCode) {
  const std::string folder = qbase::FolderOf(path);
  const std::string probe = folder.empty() ? std::string(".") : folder;
  const std::string native = qbase::NativePath(probe).string();
  if (!qbase::IsFolder(probe)) return FileErrorReason(ENOENT);
  struct statvfs volume {};
  if (::statvfs(native.c_str(), &volume) == 0) {
    if (volume.f_flag & ST_RDONLY) return FileErrorReason(EROFS);
    if (volume.f_bavail == 0) return FileErrorReason(ENOSPC);
  }
  if (::access(native.c_str(), W_OK) != 0) return FileErrorReason(errno);
  if (qbase::IsFile(path) && ::access(qbase::NativePath(path).c_str(), W_OK) != 0) return FileErrorReason(errno);
  return FileErrorReason(errorCode);
}

std::string ReadFailureReason(const std::string& path) {
  if (qbase::IsFolder(path)) return FileErrorReason(EISDIR);
  if (!qbase::IsFile(path)) return FileErrorReason(ENOENT);
  if (::access(qbase::NativePath(path).c_str(), R_OK) != 0) return FileErrorReason(errno);
  return {};
}

std::string FileMessageText(const std::string& path, const std::string& text, const std::string& reason) {
  std::string message = qbase::FileNameOf(path) + "\n" + text;
  if (!reason.empty()) message += "\n" + reason;
  return message;
}

}  // namespace quillarc
