// Owner clean-up after desegmentation (pixel form): composed records that duplicate a single
// member are deleted, short thick lines with two owners go to the owner-end reconciliation,
// closed owned links are removed and composed records that close on a junction without
// owning any of its links become basic records again.
#pragma once

// Works on every object of the database in use. Deleted owners are unlinked at once and
// freed, with every owner slot naming them cleared, before the call returns.
void Merge_adjacent_blobs();
