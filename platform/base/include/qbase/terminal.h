// What a program says before or without a window: text for the terminal in the
// user's encoding, whether the toolkit has a display to open, and the build's version.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qbase {

// CP932 text in the encoding of the user's locale (LC_ALL, LC_CTYPE, LANG) when that
// encoding can hold every character of it, else UTF-8: a Japanese message stays
// readable under LANG=C (cron, systemd) instead of turning into question marks. A file
// name made by FromNativeName shows as the bytes it has on the disk.
std::string TerminalText(std::string_view cp932);
// The same for an encoding named as iconv names it ("UTF-8", "EUC-JP", "ANSI_X3.4-1968").
std::string TextInEncoding(std::string_view cp932, const char* encoding);
// Writes the CP932 text and a line end to the stream in the terminal's encoding.
void PrintLine(std::FILE* stream, std::string_view cp932);

// True when the toolkit can open a display: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM
// set and not empty, or a -platform argument. Without one Qt aborts with a core dump.
bool HasDisplay(int argc, char** argv);

// Writes the text to standard output straight through its descriptor, so that a full or
// closed output is seen whatever the buffering: 0, or the errno of the write that failed.
int WriteToStandardOutput(std::string_view text);

// The version of this build of the programs ("1.2.0").
const char* BuildVersion();

}  // namespace qbase
