// Table record checks: the symbol tables of a slot made to fit its version.
// Lists the version lacks are dropped, the default records it requires added,
// and every record of the APPID, DIMSTYLE, DWGMGR, LTYPE, LAYER, STYLE, UCS,
// VIEW, VPORT, DICTIONARY, GROUP and MLINESTYLE lists checked.
#pragma once

namespace tessaly {

// afterConversion 1 (slot 1, the target version) leaves out the quiet-gated messages.
void checkTableRecords(int slot, int afterConversion);

}  // namespace tessaly
