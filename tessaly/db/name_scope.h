// Name lookups of one list by a hash index instead of a walk, while a step
// that adds many records to the list and looks up a name for each (unique
// names for the blocks an explosion makes) runs: the walk would make it
// quadratic in the number of records. Within the scope the list may only grow
// at its end; records appended in any way are indexed at the next lookup, and
// a hit is checked against the record, so a stale entry falls back to the walk.
// One scope at a time.
//
// A caller reading a drawing between jobs keeps an index of its own the same way
// (dbKeepNameIndex); it goes when a job is claimed or the database is freed or
// set up anew.
#pragma once

namespace tessaly {

// Drops the index a caller keeps (dbKeepNameIndex), if any.
void dropKeptNameIndex();

class ScopedNameIndex {
 public:
  ScopedNameIndex(int slot, int kind);
  ~ScopedNameIndex();
  ScopedNameIndex(const ScopedNameIndex&) = delete;
  ScopedNameIndex& operator=(const ScopedNameIndex&) = delete;

 private:
  bool active_;
};

}  // namespace tessaly
