// Quillarc's vector-output settings in use: one record for the whole run, read from
// the current parameter file when the main frame is created, and loaded from or saved
// to other .cnv files through the output dialogs' buttons. The current parameter file
// is the shell's ParamFileName (the per-user "default.cnv" at start).
#pragma once

#include "exchange/cnvparams.h"

namespace quillarc {

// The program-wide record; zeroed at start.
CnvParams& CurrentCnvParams();

// Reads the current parameter file into the record; a missing file leaves the
// record as read with every key missing.
void ReadDefaultCnvParamFile();

inline constexpr const char* kCnvFileFilter = "CNV ﾌｧｲﾙ(*.cnv)|*.cnv||";
inline constexpr unsigned kMessageCannotRead = 50015;  // "ファイルを読み込むことができません"

// "読込み(&Y)...": asks for a .cnv file (first the current one, in the per-user data
// folder) and reads it into the record, which then names the current parameter file.
// 1 when a file was read; 0 on cancel, and 0 with message 50015 when the file cannot
// be opened (nothing is read then).
int LoadCnvParamFileDialog();

// "保存(&H)...": asks for a file name and writes the record there, which then names
// the current parameter file. 1 when written; 0 on cancel or when the file could not
// be written (the current parameter file then stays).
int SaveCnvParamFileDialog();

}  // namespace quillarc
