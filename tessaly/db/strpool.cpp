// The string pool: every text of the database once per registration, by ID.
#include <algorithm>
#include <cstring>

#include "base/guard.h"
#include "base/memory.h"
#include "db/model.h"

namespace tessaly {
namespace {

// Keeps the texts in a growing table indexed by ID. Each registration stores its own copy under
// the next ID, with no search for an equal text. The first registration creates the table with an
// empty text in slot 0, so valid IDs start at 1. Changing or deleting a text keeps its ID, while
// freeing the pool makes the next registration start at 1 again.
constexpr int kPoolStart = 10000;
constexpr int kPoolStep = 2000;

// A copy of the n bytes of text, ended by a zero.
char* copyText(const char* text, std::size_t n) {
  char* copy = static_cast<char*>(arenaAlloc(kTextArena, n + 1, 1));
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

char* copyText(const char* text) { return copyText(text, std::strlen(text)); }

bool validId(int id) { return id >= 1 && id <= db().pool.lastId; }

}  // namespace

int strRegister(const char* text) { return text ? strRegister(text, std::strlen(text)) : strRegister("", 0); }

int strRegister(const char* text, std::size_t length) {
  StrPool& pool = db().pool;
  if (!pool.texts) {
    pool.texts = memAllocArray<char*>(kPoolStart);
    pool.capacity = kPoolStart;
    pool.allocated = kPoolStart;
    pool.lastId = 0;
    pool.texts[0] = copyText("");
  }
  // Capacity counts the slots in use for the table, allocated the slots in memory. ID 10000 is the
  // first to find the table full: allocated becomes max(12000, 12500) = 12500 and capacity 12000.
  if (pool.lastId + 1 >= pool.capacity) {
    if (pool.capacity + kPoolStep > pool.allocated) {
      pool.allocated = std::max(pool.capacity + kPoolStep, pool.allocated + pool.allocated / 4);
      pool.texts = memReallocArray(pool.texts, static_cast<std::size_t>(pool.allocated));
    }
    // freeStrPool hands every slot below capacity to memFree, so unused slots must be null.
    std::memset(pool.texts + pool.capacity, 0, sizeof(char*) * kPoolStep);
    pool.capacity += kPoolStep;
  }
  char* copy = copyText(text, length);
  pool.texts[++pool.lastId] = copy;
  pool.longest = std::max(pool.longest, length);
  return pool.lastId;
}

void freeStrPool() {
  StrPool& pool = db().pool;
  if (pool.texts) {
    for (int i = 0; i < pool.capacity; ++i) memFree(pool.texts[i]);
    memFree(pool.texts);
  }
  pool = StrPool{nullptr, 0, 0, 0, 0};
}

}  // namespace tessaly

using namespace tessaly;

extern "C" {

int dbStrRegister(int, const char* text) {
  return guarded(0, [&] { return strRegister(text); });
}

char* dbStrRefer(int, int id) { return strRefer(id); }

int dbStrChange(int, int id, const char* text) {
  return guarded(0, [&] {
    if (!validId(id)) return 0;
    // The copy comes before the free, so text may point into the very entry being replaced.
    char* fresh = copyText(text ? text : "");
    StrPool& pool = db().pool;
    memFree(pool.texts[id]);
    pool.texts[id] = fresh;
    pool.longest = std::max(pool.longest, std::strlen(fresh));
    return 1;
  });
}

int dbStrDelete(int, int id) {
  if (!validId(id)) return 0;
  // The slot keeps its buffer, so the ID stays valid and is not given out again.
  db().pool.texts[id][0] = '\0';
  return 1;
}

int dbStrCopy(int, int, int id) {
  return guarded(0, [&] {
    // Texts live apart from the table, so the source stays valid while the table grows.
    return strRegister(strRefer(id));
  });
}

void dbStrRestore(int, int) {}

}  // extern "C"
