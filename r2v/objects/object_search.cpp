/*
 * Sorts one object set in two passes over its linked list. The first pass frees specks, noise and,
 * under TextOption 0, text-sized objects. The second takes the small objects out of what remains
 * and, by TextOption, moves them to the small set or frees them. Objects change lists by
 * relinking, without a copy. The result takes over the caller's set, so freeing the result frees
 * that set as well.
 */
#include "objects/object_search.h"

#include "objects/stage.h"

namespace {

constexpr char kNoMemory[] = "vrobjsch - Insufficient memory";

bool Within(std::int32_t value, std::int16_t low, std::int16_t high) { return low <= value && value <= high; }

void Unlink(VrObject* object, VrObject** head) {
  (object->prev != nullptr ? object->prev->next : *head) = object->next;
  if (object->next != nullptr) object->next->prev = object->prev;
  object->prev = object->next = nullptr;
}

// Appends to a list whose tail the caller tracks.
void Append(VrObject* object, VrObject** head, VrObject** tail) {
  // Relies on Unlink having cleared object->next; a leftover link would pull the rest of the old
  // list into this one.
  object->prev = *tail;
  (*tail != nullptr ? (*tail)->next : *head) = object;
  *tail = object;
}

}  // namespace

VrObjectSets* VrObjectSearch(VrObjectSet* set, const vrRecogParam* param) {
  VrObjectSets* sets = nullptr;
  try {
    sets = VrStageAlloc<VrObjectSets>();
    sets->small = VrStageAlloc<VrObjectSet>();
  } catch (const VrStageNoMemory&) {
    vrFree(sets);
    VrStageFail(__FILE__, __LINE__, ERR_NO_MEMORY, kNoMemory);
    return nullptr;
  }
  // The window is kept as the 16-bit values the result records carry.
  sets->min_x = static_cast<std::uint16_t>(set->min_x);
  sets->max_x = static_cast<std::uint16_t>(set->max_x);
  sets->min_y = static_cast<std::uint16_t>(set->min_y);
  sets->max_y = static_cast<std::uint16_t>(set->max_y);
  sets->resolution = set->resolution;
  sets->main = set;
  VrObjectSet* small = sets->small;
  small->min_x = set->min_x;
  small->max_x = set->max_x;
  small->min_y = set->min_y;
  small->max_y = set->max_y;
  small->resolution = set->resolution;

  for (VrObject* object = set->objects; object != nullptr;) {
    VrObject* next = object->next;
    const std::int32_t width = object->max_col - object->min_col + 1;
    const std::int32_t height = object->last_row - object->first_row + 1;
    // Both sides must lie within the limits: with NoiseMin 1 and NoiseMax 5, a 5 by 4 box is noise
    // and a 40 by 3 dash is not.
    const bool noise =
        Within(width, param->NoiseMin, param->NoiseMax) && Within(height, param->NoiseMin, param->NoiseMax);
    const bool text = param->TextOption == 0 && Within(width, param->TextMin, param->TextMax) &&
                      Within(height, param->TextMin, param->TextMax);
    if (object->pixel_count < 4 || noise || text) {
      Unlink(object, &set->objects);
      --set->count;
      VrFreeObject(object);
    }
    object = next;
  }

  VrObject* object_tail = nullptr;
  VrObject* secondary_tail = nullptr;
  for (VrObject* object = set->objects; object != nullptr;) {
    VrObject* next = object->next;
    const std::int32_t width = object->max_col - object->min_col + 1;
    const std::int32_t height = object->last_row - object->first_row + 1;
    // Only the upper limit counts here, so objects below TextMin leave the main list too. With
    // TextMax 50, a 30 by 50 box goes and a 200 by 3 line stays.
    if (width <= param->TextMax && height <= param->TextMax) {
      Unlink(object, &set->objects);
      --set->count;
      ++small->count;
      if (param->TextOption == 1) {
        Append(object, &small->secondary, &secondary_tail);
      } else if (param->TextOption == 2) {
        Append(object, &small->objects, &object_tail);
      } else {
        VrFreeObject(object);
      }
    }
    object = next;
  }
  return sets;
}

void VrFreeObjectSets(VrObjectSets* sets) {
  if (sets == nullptr) return;
  VrFreeObjectSet(sets->main);
  VrFreeObjectSet(sets->small);
  vrFree(sets);
}
