// Text code replacement: every text value of a slot brought into the form its
// target needs. On the drawing as read, Shift-JIS text that other programs
// damaged (a "%%d" or "%%p" in place of a trail byte) is repaired and bytes
// that cannot be shown become "?"; on the converted drawing "\U+" escapes
// become local characters, Japanese special characters and full-width letters
// become %% codes and ASCII for foreign targets, and %% codes are interpreted.
#pragma once

#include <string>

namespace tessaly {

// mode 0 (slot 0, pass 1) or 1 (slot 1, after conversion); version is the target.
void replaceSpecialChars(int slot, int mode, int version);

// Types whose data sets keep their values as main groups, not in a component.
bool keepsGroups(int type);

// The rewriting of one text (exposed for the tests): special 0..2, broken,
// katakana 0 keep / 1 drop / 2 "?", fullWidth 1 to ASCII. True when it changed.
bool convertTextCodes(std::string& text, int special, int broken, int katakana, int fullWidth);
// "%%" codes interpreted by the settings; direct 1 writes the Shift-JIS characters.
void expandPercentCodes(std::string& text, int direct);
// A "%%d" or "%%p" written in place of a trail byte; line > 0 names an MTEXT in the log.
void repairBrokenDegreeCodes(std::string& text, int mtextLine);

}  // namespace tessaly
