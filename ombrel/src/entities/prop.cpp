/*
 * Keeps a list of name and value pairs in one block of fixed-size records, with the name in the
 * first kNameSize bytes of a record and the value in the rest. Lookups scan the block from the
 * front, and the editing methods use ckFindName to keep names unique. The block comes from malloc
 * and realloc, so it is released with free.
 */
#include <cstdlib>
#include <cstring>

#include "ombrel/object.h"

namespace ombrel {

CMxProp::~CMxProp() { std::free(m_pItems); }

// Null means an empty list as well as a failed allocation.
CMxProp* CMxProp::ckDup() const {
  if (m_nCount == 0 || !m_pItems) return nullptr;
  auto* copy = new CMxProp;
  if (!_ckDup(copy)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

int CMxProp::_ckDup(CMxProp* target) const {
  // The next step frees the target's block, which would destroy the source if both were the same.
  if (target == this) return 1;
  std::free(target->m_pItems);
  target->m_pItems = nullptr;
  target->m_nCount = 0;
  if (m_nCount == 0 || !m_pItems) return 1;
  const std::size_t size = static_cast<std::size_t>(m_nCount) * kItemSize;
  target->m_pItems = static_cast<char*>(std::malloc(size));
  if (!target->m_pItems) return 0;
  std::memcpy(target->m_pItems, m_pItems, size);
  // The count is set last, so a failed allocation leaves the target a valid empty list.
  target->m_nCount = m_nCount;
  return 1;
}

// Compares up to the length Fill can store, so an overlong name still finds its shortened record.
// ckGetValue by name compares whole strings and does not.
int CMxProp::ckFindName(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < m_nCount; ++i)
    if (std::strncmp(ckGetName(i), name, kNameSize - 1) == 0) return i;
  return -1;
}

const char* CMxProp::ckGetValue(const char* name) const {
  if (!name) return nullptr;
  for (int i = 0; i < m_nCount; ++i)
    if (std::strcmp(ckGetName(i), name) == 0) return ckGetValue(i);
  return nullptr;
}

int CMxProp::ckGetItem(int i, std::string& name, std::string& value) const {
  if (i < 0 || i >= m_nCount) return 0;
  name = ckGetName(i), value = ckGetValue(i);
  return 1;
}

void CMxProp::Fill(char* item, const char* name, const char* value) const {
  // strncpy adds no NUL when it reaches its limit; the zeroed record supplies one after both name
  // and value.
  std::memset(item, 0, kItemSize);
  std::strncpy(item, name, kNameSize - 1);
  std::strncpy(item + kNameSize, value, kItemSize - kNameSize - 1);
}

int CMxProp::ckAddItem(const char* name, const char* value) { return ckInsItem(m_nCount, name, value); }

int CMxProp::ckInsItem(int i, const char* name, const char* value) {
  if (!name || !*name || !value || ckFindName(name) >= 0 || m_nCount == 0xFFFF) return 0;
  // The result goes to a separate pointer, so the old block survives a failed realloc.
  void* grown = std::realloc(m_pItems, static_cast<std::size_t>(m_nCount + 1) * kItemSize);
  if (!grown) return 0;
  m_pItems = static_cast<char*>(grown);
  if (i < 0) i = 0;
  if (i > m_nCount) i = m_nCount;
  char* at = m_pItems + static_cast<std::size_t>(i) * kItemSize;
  // Opens a gap before Fill writes: inserting at 1 in a list of 3 moves 2 records up by one.
  std::memmove(at + kItemSize, at, static_cast<std::size_t>(m_nCount - i) * kItemSize);
  Fill(at, name, value);
  ++m_nCount;
  return 1;
}

int CMxProp::ckDelItem(const char* name) {
  if (!name || !*name) return 0;
  const int i = ckFindName(name);
  if (i < 0) return 0;
  char* at = m_pItems + static_cast<std::size_t>(i) * kItemSize;
  // Closes the gap but keeps the block's size; deleting item 1 of 4 moves 2 records down.
  std::memmove(at, at + kItemSize, static_cast<std::size_t>(m_nCount - i - 1) * kItemSize);
  --m_nCount;
  return 1;
}

int CMxProp::ckChxName(const char* oldName, const char* newName) {
  if (!oldName || !*oldName || !newName || !*newName) return 0;
  const int i = ckFindName(oldName);
  // A new name equal to the old one is refused too, because the search finds the item itself.
  if (i < 0 || ckFindName(newName) >= 0) return 0;
  char* at = m_pItems + static_cast<std::size_t>(i) * kItemSize;
  std::memset(at, 0, kNameSize);
  std::strncpy(at, newName, kNameSize - 1);
  return 1;
}

int CMxProp::ckChxItem(int i, const char* name, const char* value) {
  if (!name || !*name || !value || i < 0 || i >= m_nCount) return 0;
  const int at = ckFindName(name);
  // The item may keep its own name, which is how its value alone is changed.
  if (at >= 0 && at != i) return 0;
  Fill(m_pItems + static_cast<std::size_t>(i) * kItemSize, name, value);
  return 1;
}

// Order counts: the same pairs in a different order are not equal.
int CMxProp::ckIsSameProp(const CMxProp* other) const {
  if (!other || other->m_nCount != m_nCount) return 0;
  for (int i = 0; i < m_nCount; ++i)
    if (std::strcmp(ckGetName(i), other->ckGetName(i)) != 0 || std::strcmp(ckGetValue(i), other->ckGetValue(i)) != 0)
      return 0;
  return 1;
}

int CMxProp::ckMergeInto(std::vector<std::string>& names, std::vector<std::string>& values) const {
  int added = 0;
  for (int i = 0; i < m_nCount; ++i) added += s_ckMergeInto(ckGetName(i), ckGetValue(i), names, values);
  return added;
}

int CMxProp::s_ckMergeInto(const char* name, const char* value, std::vector<std::string>& names,
                           std::vector<std::string>& values) {
  // A pair is a duplicate when both parts match, so one name can appear with several values.
  for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
    if (names[i] == name && values[i] == value) return 0;
  names.emplace_back(name);
  values.emplace_back(value);
  return 1;
}

}  // namespace ombrel
