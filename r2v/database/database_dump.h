// Diagnostic dump of a result database: every record as the 32-bit words of its layout,
// into "dump.va" (records) and "dump2.va" (header only), in a folder the caller names
// (the per-user temporary folder when empty), files private to the user.
//
// Pointers are written as labels numbered in dump order (the records first, then other
// blocks as they are met), and the address column gives the label plus the word's byte
// offset, so the same database gives the same text on every run.
#pragma once

#include <string_view>

#include "database/database.h"

enum class VrDumpSelection {
  all,                      // every record chain
  unowned,                  // unowned records, crossovers skipped
  unowned_and_member_ends,  // and owned first and last polyline members, crossovers skipped
  owned,                    // owned records only
};

// 1 when both files were written; 0 when either could not be created.
int Dump_database(std::string_view folder = {}, VrDumpSelection selection = VrDumpSelection::all);
// The same for a database handle, which is made the database in use for the dump.
int Dump_database_of(VrDatabase* db, std::string_view folder = {}, VrDumpSelection selection = VrDumpSelection::all);
// The heap check of the consistency check; it always succeeds.
int check_malloc_mem();
