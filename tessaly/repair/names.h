// Symbol names by the rules of a version: the characters a list allows, the
// length limit, empty names, header variables without "$", lowercase letters,
// and double-byte characters that upset particular target programs.
#pragma once

#include <string>

namespace tessaly {

// Repair flags of a name.
enum SymbolNameFlags {
  NAME_CUT = 0x01,
  NAME_CHARS_REPLACED = 0x02,
  NAME_NO_DOLLAR = 0x04,
  NAME_WAS_EMPTY = 0x08,
  NAME_UPCASED = 0x10,
  NAME_DELETE_HEADER = 0x20,
  NAME_ESCAPE_CONVERTED = 0x40,
};

// The name of a list kind in symbol-name messages ("" for kinds never repaired).
const char* symbolListName(int kind);

// The name cut, its characters replaced, an empty name numbered; the flags.
int normalizeSymbolName(int slot, std::string& out, const char* name, int kind, int allowDoubleByte, int version,
                        int allowEmpty, int quiet);
// normalizeSymbolName, then uppercase, then unique in its list ("CHANGED" and a
// counter); logs unless quiet. The flags; out holds at most 62 bytes.
int repairSymbolName(int slot, std::string& out, const char* name, int kind, int allowDoubleByte, int version,
                     int allowEmpty, int quiet);
// Repairs the names of one list's records.
void repairTableNames(int slot, int kind, int allowDoubleByte, int version, int quiet);
// repairTableNames for every list kind, the lowercase message once per call.
void repairAllTableNames(int slot, int allowDoubleByte, int version, int quiet);

// Moves the record of that name (without case) to index 0, the records before it one place down.
void moveRecordToFront(int slot, int kind, const char* name);

// The counter of "NULLNAME%u" names: every job starts it again at 0.
unsigned& nullNameCounter();

}  // namespace tessaly
