/*
 * Finds out why a file cannot be read or written and words the reason in Japanese for message
 * boxes. The write check looks at the folder, the volume, the permissions and finally the caller's
 * error code, and the first cause found wins. An empty string means that there is nothing to
 * report, and the message builders then leave out the reason line. The answers describe the file
 * system at the moment of the call.
 */
#include "shell/filereasons.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "qbase/cp932.h"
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

namespace {

// The path without its trailing separators ("/" stays).
std::string Trimmed(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// The folder holding path (file or folder), without its trailing separator; "" at the top.
std::string ParentOf(const std::string& path) {
  const std::string trimmed = Trimmed(path);
  const std::string parent = Trimmed(qbase::FolderOf(trimmed));
  // A path that is its own parent gives "", which ends the loops that climb from folder to folder.
  return parent == trimmed ? std::string() : parent;
}

}  // namespace

std::string MissingFolderOf(const std::string& path) {
  std::string missing, folder = ParentOf(path);
  for (; !folder.empty() && !qbase::PathExists(folder); folder = ParentOf(folder)) missing = folder;
  // Beneath a file no folder can be made: that is a file in the way, not a missing folder.
  return folder.empty() || qbase::IsFolder(folder) ? missing : std::string();
}

std::string WriteFailureReason(const std::string& path, int errorCode) {
  const std::string folder = qbase::FolderOf(path);
  // A bare file name is written to the current folder, so that folder is examined.
  const std::string probe = folder.empty() ? std::string(".") : folder;
  const std::string native = qbase::NativePath(probe).string();
  if (!qbase::IsFolder(probe)) {
    if (const std::string missing = MissingFolderOf(path); !missing.empty())
      return "フォルダ " + missing + " がありません。";
    // The path runs through something that is no folder: name the one in the way.
    std::string blocking = Trimmed(probe);
    while (!blocking.empty() && !qbase::PathExists(blocking)) blocking = ParentOf(blocking);
    if (!blocking.empty()) return blocking + " はフォルダではありません。";
    return FileErrorReason(ENOENT);
  }
  struct statvfs volume {};
  // If the volume cannot be queried, the check moves on to permissions. f_bavail counts the blocks
  // open to unprivileged users, so reserved space does not count as free.
  if (::statvfs(native.c_str(), &volume) == 0) {
    if (volume.f_flag & ST_RDONLY) return FileErrorReason(EROFS);
    if (volume.f_bavail == 0) return FileErrorReason(ENOSPC);
  }
  if (::access(native.c_str(), W_OK) != 0) return FileErrorReason(errno);
  // An existing file can refuse writing even though its folder allows it; a file yet to be created
  // skips this test.
  if (qbase::IsFile(path) && ::access(qbase::NativePath(path).c_str(), W_OK) != 0) return FileErrorReason(errno);
  // Nothing was found on disk, so the caller's own error decides; code 0 gives an empty reason.
  return FileErrorReason(errorCode);
}

std::string ReadFailureReason(const std::string& path) {
  // Tested first, because a folder also fails the IsFile test below and would be reported as not
  // found.
  if (qbase::IsFolder(path)) return FileErrorReason(EISDIR);
  if (!qbase::IsFile(path)) return FileErrorReason(ENOENT);
  if (::access(qbase::NativePath(path).c_str(), R_OK) != 0) return FileErrorReason(errno);
  return {};
}

std::string OutputNameProblem(const std::string& path, bool ownFileLinks) {
  const std::filesystem::path native = qbase::NativePath(path);
  struct stat st {};
  // lstat looks at the link itself, not at its target. If nothing can be found under the name,
  // there is nothing to object to.
  if (::lstat(native.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) {
    struct stat to {};
    const bool reached = ::stat(native.c_str(), &to) == 0;
    // With ownFileLinks, a link is accepted only if it leads to a regular file owned by the
    // effective user.
    if (ownFileLinks && reached && S_ISREG(to.st_mode) && to.st_uid == ::geteuid()) return {};
    // With an error code, read_symlink does not throw; on failure the target shown is empty.
    std::error_code error;
    const std::string link =
        "シンボリックリンクです（リンク先: " + qbase::FromNativeName(std::filesystem::read_symlink(native, error).string()) + "）。";
    if (!ownFileLinks) return link + "リンクもリンク先も書き換えません";
    if (!reached) return link + "リンク先がありません。リンク先には書き込みません";
    if (!S_ISREG(to.st_mode)) return link + "リンク先が普通のファイルではありません";
    // By elimination, the target exists and is a regular file, so only its owner can be the
    // objection.
    return link + "リンク先はほかのユーザーのファイルです";
  }
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "フォルダです";
  if (S_ISFIFO(st.st_mode)) return "名前付きパイプ（FIFO）です。普通のファイルだけを置き換えます";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "デバイスです。普通のファイルだけを置き換えます";
  return "普通のファイルではありません。普通のファイルだけを置き換えます";
}

std::string FileMessageText(const std::string& path, const std::string& text, const std::string& reason) {
  std::string message = qbase::FileNameOf(path) + "\n" + text;
  if (!reason.empty()) message += "\n" + reason;
  return message;
}

std::string WriteFailureMessageText(const std::string& path, const std::string& text, int errorCode) {
  // Shows the full path, where FileMessageText shows only the file name, since the reason may
  // concern a folder along it.
  std::string message = path + "\n" + text;
  if (const std::string reason = WriteFailureReason(path, errorCode); !reason.empty()) message += "\n" + reason;
  return message;
}

}  // namespace quillarc
