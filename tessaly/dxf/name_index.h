// A lookup of a list's records by name without regard to ASCII case (Shift-JIS
// pairs exactly), as acadStricmp compares, so that a step resolving a name per
// data set does not walk the list each time. The first record of a name wins,
// as in a walk from the front.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "db/model.h"
#include "dxf/text.h"

namespace tessaly {

inline std::string foldName(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (isSjisPair(out.c_str() + i)) {
      ++i;
      continue;
    }
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

class NameIndex {
 public:
  // byNameAsRead: index orgNameId instead of nameId.
  NameIndex(int slot, int kind, bool byNameAsRead) : slot_(slot), kind_(kind), byNameAsRead_(byNameAsRead) {
    if (DbListEntry* list = listOf(slot, kind); list && list->records)
      for (int r = 0; r < list->count; ++r) add(r);
  }
  // The index of the record, -1 when none. The last name found is remembered:
  // the data sets of a drawing name a few records over and over, and a name
  // once found keeps its record (records are only ever added).
  int find(std::string_view name) const {
    if (lastIndex_ >= 0 && name == lastName_) return lastIndex_;
    auto it = index_.find(foldName(name));
    if (it == index_.end()) return -1;
    lastName_.assign(name);
    lastIndex_ = it->second;
    return lastIndex_;
  }
  Cts* record(std::string_view name) const {
    int r = find(name);
    return r < 0 ? nullptr : &listOf(slot_, kind_)->records[r];
  }
  // Enters record r (after it was appended).
  void add(int r) {
    const Cts& rec = listOf(slot_, kind_)->records[r];
    index_.emplace(foldName(strText(byNameAsRead_ ? rec.orgNameId : rec.nameId)), r);
  }
  void addLast() {
    if (DbListEntry* list = listOf(slot_, kind_); list && list->count > 0) add(list->count - 1);
  }

 private:
  int slot_;
  int kind_;
  bool byNameAsRead_;
  std::unordered_map<std::string, int> index_;
  mutable std::string lastName_;
  mutable int lastIndex_ = -1;
};

}  // namespace tessaly
