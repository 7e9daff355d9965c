// Reading the exchange engine's database through the root copy of the converted drawing:
// shared by the import readers and the export writers.
#pragma once

#include <string>

#include "exchange/dxfengine.h"
#include "tessaly/tessaly.h"

namespace quillarc::dxfdb {

DbRoot& Root();
void SetHeld(bool held);
// The list of a kind, null without a database.
DbListEntry* List(int kind);
// The ENTITIES record, null when the list has none.
Cts* EntitiesRecord();
// The BLOCK record of the name (letters without regard to case), null when none.
Cts* Block(const std::string& name);
// The text of a pooled string, "" for none.
std::string Text(int id);

// The values of a data set's component by group code; def when the type maps no such code.
const char* Field(const Dat* dat, int code, int* kind);
int Int(const Dat* dat, int code, int def);
double Real(const Dat* dat, int code, double def);
bool Present(const Dat* dat, int code);
// The text of a string field; "" when absent and onlyPresent is set.
std::string String(const Dat* dat, int code, bool onlyPresent);
// The point of the codes code, code + 10, code + 20.
DxfPoint3 Point(const Dat* dat, int code);

}  // namespace quillarc::dxfdb
