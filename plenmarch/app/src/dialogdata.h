// Data exchange of the batch editor's dialogs: numbers in edits read and shown in the C
// locale (never the user's), checked against a range with the framework's messages.
#pragma once

#include <cstdint>
#include <string>

#include "qui/dialog.h"

namespace plenmarch {

// A number as the dialogs show it: the shortest text that reads back as the value.
std::string RealText(double value);
// "%lf": six decimals.
std::string FixedText(double value);
// The whole text (blanks around it allowed) as a number; false when it is none.
bool ParseReal(const std::string& text, double* value);
bool ParseInt(const std::string& text, std::int32_t* value);

// Reads edit `id` into *value when it holds a number in [min, max]. Otherwise shows the
// framework's message ("数値を入力してください。" or "%1 から %2 までの数字を入力してください。"),
// gives the edit the focus with its text selected, and returns false (*value unchanged).
bool ExchangeReal(qui::CDialog& dialog, unsigned id, double* value, double min, double max);
// The same for integers ("整数を入力してください。", "%1 から %2 までの整数を入力してください。").
bool ExchangeInt(qui::CDialog& dialog, unsigned id, std::int32_t* value, std::int32_t min, std::int32_t max);
// Shows message, gives edit `id` the focus with its text selected; false.
bool RefuseField(qui::CDialog& dialog, unsigned id, const std::string& message);
// Shows a number in edit `id`.
void ShowReal(qui::CDialog& dialog, unsigned id, double value);
// True, after a message naming the file and what it is, when a file chosen to be saved may
// not be written: a FIFO, a device, a folder, or a link that leads to no regular file of
// this user (a link that does is followed: the save replaces that file).
bool RefusedSaveName(const std::string& path);

}  // namespace plenmarch
