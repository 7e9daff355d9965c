// Why a file could not be read or written, in words for the user's message boxes.
#pragma once

#include <string>

namespace quillarc {

// The reason an operating-system error code gives ("" for 0).
std::string FileErrorReason(int errorCode);

// Why a file could not be written at path, found from where it goes: a missing folder
// (named, the outermost one missing), a file where a folder belongs (named), a folder
// without write permission, a read-only file system, a full disk; otherwise the reason of
// errorCode (the error the failed write left, 0 when unknown), or "" when none is known.
std::string WriteFailureReason(const std::string& path, int errorCode = 0);

// The outermost folder of path's folders that does not exist ("" when its folder exists):
// for "/a/b/c/plan.rvx" with only "/a" there, "/a/b".
std::string MissingFolderOf(const std::string& path);

// Why a file could not be read at path when the file system says why (missing, not
// readable), else "": its content is then what is wrong, which the caller's text says.
std::string ReadFailureReason(const std::string& path);

// Why an output name may not be written, in a few words ("" for a regular file or a missing
// one): a folder, a FIFO, a device or a socket is neither written into nor replaced, and a
// symbolic link neither (named with where it points), except with ownFileLinks a link that
// leads to a regular file of this user, which a save replaces while the link stays.
std::string OutputNameProblem(const std::string& path, bool ownFileLinks = false);

// The message for a file that failed: its name, the message text and, when known, the
// reason, each on a line of its own.
std::string FileMessageText(const std::string& path, const std::string& text, const std::string& reason);

// The message for a file that could not be written: its whole path (where it was to go
// matters), the message text and the reason WriteFailureReason finds, each on a line.
std::string WriteFailureMessageText(const std::string& path, const std::string& text, int errorCode = 0);

}  // namespace quillarc
