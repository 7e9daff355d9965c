// Test support: small result databases built by hand, in pixel form, with accumulators
// holding the pixels of each drawn stroke; and a check of the topology between records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/records.h"

namespace vrtest {

struct Px {
  int x, y;
};

// One database with one object, made the database in use and the current object for the
// builder's lifetime; freed with everything in it at the end.
class DbBuilder {
 public:
  DbBuilder();
  ~DbBuilder();
  DbBuilder(const DbBuilder&) = delete;
  DbBuilder& operator=(const DbBuilder&) = delete;

  VrDatabase* db() const { return db_; }
  V_Record* object() const { return object_; }
  // A second object, made current; later records go into it.
  V_Record* AddObject();

  V_Record* Blob(int x, int y, int width = 10);
  V_Record* Node(int x, int y, int width = 10);

  // A line from a to b fitted through the segment's pixels, referenced by both junctions.
  V_Record* Line(V_Record* s, V_Record* e, Px a, Px b, int width = 10, std::int16_t type = V_LINE);
  // An arc of the circle (centre, r) from angle a0 to a1 (degrees, increasing), through its
  // pixels.
  V_Record* Arc(V_Record* s, V_Record* e, Px centre, int r, double a0, double a1, int width = 10,
                std::int16_t type = V_ARC);
  // A full circle starting and ending at angle a0, a loop at j.
  V_Record* Circle(V_Record* j, Px centre, int r, double a0 = 0, int width = 10);
  // A composed record owning the pieces (in order from its start); type 5, 7, 8 or 10.
  V_Record* Compose(std::int16_t type, const std::vector<V_Record*>& pieces);
  // A curve through the points, with member lines over its first and last `k` points.
  V_Record* Curve(V_Record* s, V_Record* e, const std::vector<Px>& points, int width = 10, int k = 3);
  // A polyline over the members; forward[i] says member i runs from its start to its end.
  V_Record* Polyline(std::initializer_list<V_Record*> members, std::initializer_list<bool> forward);
  // A crossover inside blob: link1 ends at node 1 and link2 at node 2 of a link vector
  // from a to b.
  V_Record* Crossover(V_Record* blob, V_Record* link1, V_Record* link2, Px a, Px b);
  // Puts the owner into the piece's first free owner slot and marks the piece owned.
  static void AddOwner(V_Record* piece, V_Record* owner);
  // Adds a reference of the link to the junction.
  static void Attach(V_Record* junction, V_Record* link);

  // Owner selection and the conversion to extended integers.
  void Convert();

 private:
  static V_Record* Junction(std::int16_t type, int x, int y, int width);

  VrDatabase* db_ = nullptr;
  V_Record* object_ = nullptr;
  V_Record* saved_first_ = nullptr;
  V_Record* saved_current_ = nullptr;
};

// Every broken invariant of the database in use, as text: references between junctions and
// links agree both ways, named records are live, owners are live composed records, member
// lists are closed and counted, blobs have the continue records their count needs, and
// coordinates are in range for the record's form.
std::vector<std::string> TopologyProblems();

// All records of a type in the database in use.
std::vector<V_Record*> RecordsOfType(int type);
std::vector<V_Record*> Links(V_Record* junction);

}  // namespace vrtest
