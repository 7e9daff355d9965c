// The web of handles of an R13J and newer drawing made consistent after
// conversion: unique handles, a BLOCK_RECORD record for every block, the root,
// GROUP and MLINESTYLE dictionaries, reactors and handle references whose
// targets exist, and a canonical group order for dictionary-like objects.
#pragma once

namespace tessaly {

// Messages only when quiet is 0 (pass 2 passes 1), but for the two STYLE notes.
void repairHandlesAndDictionaries(int slot, int version, int quiet);

// Gives every data set whose handle an earlier data set of the slot holds
// (list order) a new handle, with a log line for each unless quiet: another
// reader keeps only one object of a handle. The first holder keeps the handle
// and the references to it; data sets without a handle keep none.
void renumberDuplicateHandles(int slot, int quiet);

// Deletes each dictionary entry whose object is not in the drawing or is never
// written (other programs' objects the engine does not know, objects with no
// data), with a log line for each: a reader would find the name pointing at nothing.
void dropEntriesOfMissingObjects(int slot);

}  // namespace tessaly
