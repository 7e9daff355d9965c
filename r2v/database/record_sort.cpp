/*
 * Sorts a linked list through an array of record and key pairs: one walk counts the records, a
 * second computes the keys, and the links are then rewritten in array order. The caller must store
 * the returned head, since no chain head is updated here.
 */
#include "database/record_sort.h"

#include <algorithm>

#include "database/block_pool.h"
#include "jobs/error_log.h"

namespace {

struct KeyedRecord {
  V_Record* record;
  std::int32_t key;
};

constexpr int kFixedArea = 128;

}  // namespace

// Compares instead of subtracting, as a difference of two 32-bit keys could overflow.
int Compare_keys_ascending(std::int32_t a, std::int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

V_Record* Sort_record_list(V_Record* head, VrRecordKey key, void* context, VrKeyCompare compare) {
  if (head == nullptr) return nullptr;
  int n = 0;
  for (V_Record* r = head; r != nullptr; r = r->next) ++n;
  if (n == 1) return head;
  KeyedRecord fixed[kFixedArea];
  KeyedRecord* items = fixed;
  if (n > kFixedArea) {
    items = static_cast<KeyedRecord*>(vrCalloc(static_cast<std::size_t>(n), sizeof(KeyedRecord)));
    if (items == nullptr) {
      Err_Log("vrreclist.cpp", __LINE__, ERR_FATAL, ERR_NO_MEMORY, "Sort_record_list() - out of memory", nullptr, 0);
      return head;
    }
  }
  int i = 0;
  for (V_Record* r = head; r != nullptr; r = r->next) items[i++] = {r, key(r, context)};
  // Being stable, this keeps records with equal keys in their former list order.
  std::stable_sort(items, items + n,
                   [compare](const KeyedRecord& a, const KeyedRecord& b) { return compare(a.key, b.key) < 0; });
  // Both ends get null links, so head must be the list's true first record.
  for (i = 0; i < n; ++i) {
    items[i].record->prev = i > 0 ? items[i - 1].record : nullptr;
    items[i].record->next = i + 1 < n ? items[i + 1].record : nullptr;
  }
  head = items[0].record;
  if (items != fixed) vrFree(items);
  return head;
}
