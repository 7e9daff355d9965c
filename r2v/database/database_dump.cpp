/*
 * Writes the records of the database in use as rows of four 32-bit words, with addresses replaced
 * by labels. DumpOrder walks the object chains and turns the selected records, and the blocks
 * hanging from them, into Block entries that note where pointers lie. Dump_database then labels
 * the blocks in a first pass and prints them in a second, looking up the label of a pointer
 * wherever a Block marks one. Blocks refer to the records in place, so the database must not
 * change in between.
 */
#include "database/database_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "database/engine_context.h"

namespace {

struct Block {
  const void* base;
  std::size_t size;
  std::vector<std::size_t> pointers;  // byte offsets of pointer fields
};

template <class T, class M>
std::size_t Offset(const T* base, const M* field) {
  return static_cast<std::size_t>(reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(base));
}

// The pointer fields both link layouts share.
template <class Link, class At>
void LinkPointers(const Link& x, int type, At at) {
  for (const void* f : {static_cast<const void*>(&x.start_junction), static_cast<const void*>(&x.end_junction),
                        static_cast<const void*>(&x.regres), static_cast<const void*>(&x.member_link),
                        static_cast<const void*>(&x.polyline_owner), static_cast<const void*>(&x.linestyle_owner)}) {
    at(f);
  }
  // What geom holds depends on the type, so its pointers are marked just for curves, polylines and
  // linestyles; for other types these words print as plain values.
  if (type == V_CURVE) {
    at(&x.geom.curve.first_line);
    at(&x.geom.curve.last_line);
    at(&x.geom.curve.points);
  } else if (type == V_POLYLINE || type == V_LINESTYLE) {
    at(&x.geom.members.first);
  }
}

// The pointer list must match the record layout for its type. A pointer field left out here would
// be printed as a raw address, and the text would then differ between runs.
Block RecordBlock(const V_Record* r) {
  Block b{r, sizeof(V_Record), {}};
  auto at = [&](const void* field) { b.pointers.push_back(Offset(r, static_cast<const char*>(field))); };
  at(&r->prev);
  at(&r->next);
  const int type = V_Type(r);
  if (type == V_NODE) {
    at(&r->u.node.link[0]);
    at(&r->u.node.link[1]);
  } else if (type == V_BLOB) {
    at(&r->u.blob.shapes);
    // The loop variable has to be a reference: at() turns the field's address into an offset from
    // r, which the address of a copy would not give.
    for (const auto& l : r->u.blob.link) at(&l);
    at(&r->u.blob.cont);
  } else if (type == V_OBJECT) {
    for (const auto& c : r->u.object.chain) at(&c);
  } else if (type == V_CROSSOVER) {
    const V_Crossover& c = r->u.cross;
    for (const void* f : {static_cast<const void*>(&c.link1), static_cast<const void*>(&c.ivec),
                          static_cast<const void*>(&c.link2), static_cast<const void*>(&c.blob),
                          static_cast<const void*>(&c.regres), static_cast<const void*>(&c.member_link),
                          static_cast<const void*>(&c.polyline_owner), static_cast<const void*>(&c.linestyle_owner)}) {
      at(f);
    }
    for (const auto& o : c.owner) at(&o);
  } else if (V_Is_extended(r)) {
    LinkPointers(r->u.xlink, type, at);
    at(&r->u.xlink.owner);
  } else {
    LinkPointers(r->u.link, type, at);
    for (const auto& o : r->u.link.owner) at(&o);
  }
  return b;
}

Block PointsBlock(const V_Points* p) {
  return {p, sizeof(V_Points), {offsetof(V_Points, back), offsetof(V_Points, next)}};
}

bool Selected(V_Record* r, VrDumpSelection selection) {
  switch (selection) {
    case VrDumpSelection::all: return true;
    case VrDumpSelection::owned: return V_Is_owned(r);
    case VrDumpSelection::unowned: return !V_Is_owned(r) && V_Type(r) != V_CROSSOVER;
    case VrDumpSelection::unowned_and_member_ends: {
      if (V_Type(r) == V_CROSSOVER) return false;
      if (!V_Is_owned(r)) return true;
      // An owned record passes if it is the first or last member of its polyline. Types for which
      // no polyline owner is looked up get null and are left out.
      V_Record* poly = V_Type(r) <= V_LINESTYLE && V_Type(r) != V_BLOB ? V_Polyline_owner(r) : nullptr;
      return poly != nullptr && (V_Get_polyline_member(poly, 0) == r || V_Get_polyline_member_from_end(poly, 0) == r);
    }
  }
  return true;
}

// The blocks in dump order.
std::vector<Block> DumpOrder(VrDumpSelection selection) {
  std::vector<Block> blocks;
  // Type is the outer loop: with two objects, the type 0 chains of both come before either type 1
  // chain.
  for (int type = 0; type < V_OBJECT_CHAINS; ++type) {
    for (V_Record* object = V_Get_object_anchor()->next; object != nullptr; object = object->next) {
      for (V_Record* r = object->u.object.chain[type]; r != nullptr; r = r->next) {
        if (!Selected(r, selection)) continue;
        blocks.push_back(RecordBlock(r));
        if (type == V_CURVE) {
          for (V_Points* p = V_Is_extended(r) ? r->u.xlink.geom.curve.points : r->u.link.geom.curve.points;
               p != nullptr; p = p->next) {
            blocks.push_back(PointsBlock(p));
          }
        } else if (type == V_POLYLINE || type == V_LINESTYLE) {
          V_Listlink* head = V_Members(r).first;
          V_Listlink* l = head;
          // Follows prev from the head, so the members come out as first, last, and so on back to
          // the second. The walk ends on returning to the head or at a null. Members are added
          // without a selection test, and one that is also met in its own chain appears twice
          // under the same label.
          while (l != nullptr) {
            if (l->member != nullptr) blocks.push_back(RecordBlock(l->member));
            l = l->prev;
            if (l == head) break;
          }
        } else if (type == V_CROSSOVER) {
          const V_Crossover& c = r->u.cross;
          for (V_Record* m : {c.link1, c.ivec, c.link2}) {
            if (m != nullptr) blocks.push_back(RecordBlock(m));
          }
          if (c.ivec != nullptr) {
            for (V_Record* n : {c.ivec->u.link.start_junction, c.ivec->u.link.end_junction}) {
              if (n != nullptr) blocks.push_back(RecordBlock(n));
            }
            blocks.push_back(RecordBlock(c.ivec));
          }
        }
      }
    }
  }
  return blocks;
}

std::FILE* CreatePrivate(const std::string& path) {
  const int fd = ::open(qbase::NativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "w");
  // On success the stream owns the descriptor and fclose releases it; if fdopen fails it must be
  // closed here.
  if (f == nullptr) ::close(fd);
  return f;
}

void Word(std::FILE* f, std::uint32_t w) {
  // With the # flag printf gives zero no 0x prefix, so zero is written out by hand. For other
  // values the width of 8 includes the prefix: 31 prints as 0x00001f.
  if (w == 0) {
    std::fputs("0x00000000 ", f);
  } else {
    std::fprintf(f, "%#08x ", w);
  }
}

}  // namespace

int Dump_database(std::string_view folder, VrDumpSelection selection) {
  const std::string dir = folder.empty() ? qbase::TempFolder() : std::string(folder);
  const std::uint16_t* header = VrContext().dump_header;
  std::FILE* main = CreatePrivate(qbase::JoinPath(dir, "dump.va"));
  if (main == nullptr) return 0;
  std::fprintf(main, "0x00000000:  %#08x %#08x", header[0], header[1]);
  std::FILE* second = CreatePrivate(qbase::JoinPath(dir, "dump2.va"));
  if (second == nullptr) {
    std::fclose(main);
    return 0;
  }
  std::fprintf(second, "0x00000000:  %#08x %#08x", header[0], header[1]);

  const std::vector<Block> blocks = DumpOrder(selection);
  std::unordered_map<const void*, std::uint32_t> labels;
  std::uint32_t next_label = 1;
  // Null maps to 0, and a new address gets the next number in the upper 16 bits: the first is
  // 0x00010000, the second 0x00020000. The lower 16 bits leave room for byte offsets, so
  // 0x00010014 is the sixth word of the first block.
  auto label_of = [&](const void* p) -> std::uint32_t {
    if (p == nullptr) return 0;
    auto [it, fresh] = labels.emplace(p, 0);
    if (fresh) it->second = (next_label++) << 16;
    return it->second;
  };
  // Labelling all blocks before printing gives them the lowest numbers in dump order. Addresses
  // outside the blocks get theirs in the second pass, when a pointer to them is first printed.
  for (const Block& b : blocks) label_of(b.base);
  for (const Block& b : blocks) {
    const auto* bytes = static_cast<const unsigned char*>(b.base);
    const std::uint32_t base = label_of(b.base);
    const std::size_t words = b.size / 4;
    for (std::size_t k = 0; k < words; ++k) {
      if (k % 4 == 0) std::fprintf(main, "\n%#08x:  ", static_cast<unsigned>(base + 4 * k));
      std::uint32_t w;
      bool pointer_high = false, pointer_low = false;
      // Expects pointers of 8 bytes, which cover two words. For a pointer at offset 8, word 2
      // prints the label and word 3 prints 0.
      for (std::size_t off : b.pointers) {
        if (off == 4 * k) pointer_low = true;
        if (off + 4 == 4 * k) pointer_high = true;
      }
      if (pointer_low) {
        const void* p;
        std::memcpy(&p, bytes + 4 * k, sizeof p);
        w = label_of(p);
      } else if (pointer_high) {
        w = 0;
      } else {
        std::memcpy(&w, bytes + 4 * k, 4);
      }
      Word(main, w);
    }
  }
  std::fputs("\n\n\n", main);
  std::fputs("\n\n\n", second);
  const bool ok = std::fflush(main) == 0 && std::fflush(second) == 0;
  std::fclose(main);
  std::fclose(second);
  return ok ? 1 : 0;
}

int Dump_database_of(VrDatabase* db, std::string_view folder, VrDumpSelection selection) {
  // DumpOrder starts from the anchor, so swapping the first object is enough here; the current
  // object is not changed.
  V_Record* saved = V_Get_object_anchor()->next;
  V_Set_first_object(db->objects);
  const int result = Dump_database(folder, selection);
  V_Set_first_object(saved);
  return result;
}

int check_malloc_mem() { return 1; }
