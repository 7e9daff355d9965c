// The program's pool of values: 64-bit floats and lists of them, each stored once and
// named by an id, with a little-endian stream form. One pool lives for the whole process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace plenmarch {

class ValuePool {
 public:
  // Ids of lists start here; an id below it names a single value.
  static constexpr std::uint32_t kListIdBase = 0x8000;
  // The stream's first four bytes: B5 0B 03 00.
  static constexpr std::uint32_t kSignature = 0x00030BB5;

  struct PointList {
    std::int32_t count = 0;
    double value = 0.0;
    std::vector<double> points;  // count values
  };

  // The index of an equal value already held, else of the value appended.
  std::uint32_t AddValue(double value);
  // kListIdBase plus the index of a list equal in count, value and every point, else of a
  // copy appended. count below 0 is taken as 0; points may be null when count is 0.
  std::uint32_t AddList(std::int32_t count, double value, const double* points);

  double Value(std::uint32_t index) const { return values_.at(index); }
  // The list an id of kListIdBase or more names.
  const PointList& List(std::uint32_t id) const { return lists_.at(id - kListIdBase); }
  std::size_t ValueCount() const { return values_.size(); }
  std::size_t ListCount() const { return lists_.size(); }
  void Clear();

  // The stream's size field: 16 + 8 per value + 12 per list + 8 per point of every list.
  std::uint32_t StreamSize() const;
  // Writes the stream form; false when the file refuses a byte.
  bool Write(std::FILE* file) const;
  // Replaces the pool with the stream read from the file: false (the pool left empty) on
  // another signature, a short read, or a size field other than what was read adds up to.
  bool Read(std::FILE* file);

 private:
  std::vector<double> values_;
  std::vector<PointList> lists_;
};

// The process-wide pool, empty at start.
ValuePool& ProgramValuePool();

}  // namespace plenmarch
