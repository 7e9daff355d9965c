/*
 * Keeps doubles and point lists once each and names them by number, a value by its index and a
 * list by kListIdBase plus its index. Adding appends or finds an equal entry, so numbers stay
 * valid until Clear or Read empties the pool. Write and Read carry the whole pool through a file
 * in one fixed field order, which both have to share.
 */
#include "plenmarch/valuepool.h"

#include <algorithm>
#include <cstring>

#include "qbase/binio.h"

namespace plenmarch {
namespace {

constexpr std::size_t kPoolGrowth = 32;  // entries added to a full array at a time

template <typename T>
void GrowForOneMore(std::vector<T>& array) {
  if (array.size() == array.capacity()) array.reserve(array.size() + kPoolGrowth);
}

// Field-by-field reads from a file; a short read fails every later one.
class PoolFileReader {
 public:
  explicit PoolFileReader(std::FILE* file) : file_(file) {}
  bool ok() const { return ok_; }
  std::uint32_t U32() { return qbase::ByteReader(Take(4), 4).U32(); }
  double F64() { return qbase::ByteReader(Take(8), 8).F64(); }

 private:
  // The buffer is zeroed first, so a failed read yields zeros and not bytes of the field before.
  // It holds 8 bytes, the most n may be, and the next call overwrites it.
  const std::uint8_t* Take(std::size_t n) {
    std::memset(bytes_, 0, sizeof bytes_);
    if (ok_ && (!file_ || std::fread(bytes_, 1, n, file_) != n)) ok_ = false;
    return bytes_;
  }
  std::FILE* file_;
  std::uint8_t bytes_[8] = {};
  bool ok_ = true;
};

}  // namespace

std::uint32_t ValuePool::AddValue(double value) {
  // The match is exact: 0.0 and -0.0 share one entry, while a NaN equals nothing and gets a new
  // entry each time.
  auto found = std::find(values_.begin(), values_.end(), value);
  if (found != values_.end()) return static_cast<std::uint32_t>(found - values_.begin());
  GrowForOneMore(values_);
  values_.push_back(value);
  return static_cast<std::uint32_t>(values_.size() - 1);
}

std::uint32_t ValuePool::AddList(std::int32_t count, double value, const double* points) {
  PointList list;
  list.count = std::max(count, 0);
  list.value = value;
  if (points) list.points.assign(points, points + list.count);
  // Without points the list is filled with zeros, so points.size() equals count in either case;
  // StreamSize and Write depend on that.
  list.points.resize(list.count);
  for (std::size_t i = 0; i < lists_.size(); ++i)
    if (lists_[i].count == list.count && lists_[i].value == list.value && lists_[i].points == list.points)
      return kListIdBase + static_cast<std::uint32_t>(i);
  GrowForOneMore(lists_);
  lists_.push_back(std::move(list));
  return kListIdBase + static_cast<std::uint32_t>(lists_.size() - 1);
}

void ValuePool::Clear() {
  values_.clear();
  lists_.clear();
}

std::uint32_t ValuePool::StreamSize() const {
  // The header takes 16 bytes, a value 8, and a list 12 for its count and value plus 8 for each
  // point. Two values and one list of three points give 16 + 16 + 12 + 24 = 68.
  std::uint64_t size = 16 + 8 * values_.size() + 12 * lists_.size();
  for (const PointList& list : lists_) size += 8 * static_cast<std::uint64_t>(list.count);
  return static_cast<std::uint32_t>(size);
}

bool ValuePool::Write(std::FILE* file) const {
  qbase::ByteWriter out;
  out.U32(kSignature);
  out.U32(StreamSize());
  out.U32(static_cast<std::uint32_t>(values_.size()));
  out.U32(static_cast<std::uint32_t>(lists_.size()));
  for (double v : values_) out.F64(v);
  for (const PointList& list : lists_) {
    out.I32(list.count);
    out.F64(list.value);
    for (double p : list.points) out.F64(p);
  }
  const std::vector<std::uint8_t>& bytes = out.data();
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool ValuePool::Read(std::FILE* file) {
  // The old content goes before anything is checked, so a failed read leaves an empty pool.
  Clear();
  PoolFileReader in(file);
  if (in.U32() != kSignature || !in.ok()) return false;
  const std::uint32_t stored = in.U32();
  const std::uint32_t valueCount = in.U32();
  const std::uint32_t listCount = in.U32();
  // Arrays grow only as far as the stream really holds entries.
  for (std::uint32_t i = 0; i < valueCount && in.ok(); ++i) {
    const double v = in.F64();
    GrowForOneMore(values_);
    // Entries are appended without a search for equals, which keeps the numbers they had when
    // written.
    if (in.ok()) values_.push_back(v);
  }
  for (std::uint32_t i = 0; i < listCount && in.ok(); ++i) {
    PointList list;
    list.count = static_cast<std::int32_t>(in.U32());
    list.value = in.F64();
    // Leaving early makes lists_ shorter than listCount, so the check below refuses the stream.
    if (list.count < 0) break;
    for (std::int32_t k = 0; k < list.count && in.ok(); ++k) list.points.push_back(in.F64());
    GrowForOneMore(lists_);
    if (in.ok()) lists_.push_back(std::move(list));
  }
  if (!in.ok() || values_.size() != valueCount || lists_.size() != listCount || StreamSize() != stored) {
    Clear();
    return false;
  }
  return true;
}

ValuePool& ProgramValuePool() {
  static ValuePool pool;
  return pool;
}

}  // namespace plenmarch
