// The job log: a Japanese (code page 932) account of what a job found and changed.
//
// While a read or conversion job runs its lines go to temporary parts of its own
// (created once, exclusively, in the per-user temporary folder and kept open);
// at the job's end they are joined into the caller's log file, which is
// replaced as a whole. Lines starting "＊" are changes, "：" notes, "＞" notes on
// paired structures, "！" errors that ended a step, "？" errors that ended a job.
#pragma once

#include <string>

namespace tessaly {

// Creates the three parts ("LOG", "INF", "PAR") when a log was requested;
// 1 on success, 0 when a part could not be created (status message and log
// error 4 are set then).
int openLogParts(const char* logPath);
// Appends one line to the log part (nothing outside a job with a log, and
// nothing in version-check mode). A text starting with "\n" starts a paragraph.
int appendLog(const char* text);
// Joins the parts into the caller's log file and deletes them; 0 when the
// caller's log cannot be written (the parts then stay on disk).
int mergeLogParts();
// Deletes the parts (a refused job leaves none behind).
void deleteLogParts();

// The trace hook of the database operations: takes the text, does nothing.
int dbTraceHook(const char* text);

// A free name "<folder><prefix>%05u.<extension>" (the temporary folder when
// folder is empty); "" when every counter value is taken.
std::string makeTempName(const char* folder, const char* prefix, const char* extension);

// The once-per-read report of replaced control characters and mixed line ends.
void reportHiddenChars(int line, int entityIndex, int groupCode, int suppress, int mixedLineEnds);
// Clears the once-per-read flags of reportHiddenChars (allInit, start of a read).
void resetHiddenCharReport();

// The expansion of one log text: "\n" becomes CR LF, cut at a character boundary
// so that at most 639 bytes remain, then CR LF. Exposed for the tests.
std::string expandLogLine(const char* text);

}  // namespace tessaly
