// Marks of running instances under a name, shared by every process of the user: the
// stand-in for a global atom added at start and deleted at exit. Each mark is a
// lock file in the runtime folder held locked by its process, so a mark left by a
// process that ended abnormally is recognised as stale and never counted.
#pragma once

#include <string>
#include <string_view>

namespace qbase {

class InstanceMarker {
 public:
  InstanceMarker() = default;
  InstanceMarker(InstanceMarker&& other) noexcept;
  InstanceMarker& operator=(InstanceMarker&& other) noexcept;
  InstanceMarker(const InstanceMarker&) = delete;
  InstanceMarker& operator=(const InstanceMarker&) = delete;
  ~InstanceMarker();  // deletes the mark

  // Adds a mark of this process under name; an invalid marker when it cannot.
  static InstanceMarker Add(std::string_view name);
  // Removes the marks under name whose process no longer holds them.
  static void RemoveStale(std::string_view name);
  // The number of live marks under name (this process's own included).
  static int Count(std::string_view name);

  bool valid() const { return fd_ >= 0; }
  // Deletes this mark; afterwards Count no longer includes it.
  void Delete();

 private:
  int fd_ = -1;
  std::string path_;
};

// The claim of the first instance under a name: an exclusive lock on a file of its own
// in the runtime folder, held for the claim's lifetime. Another claim under the name
// fails while the holder lives, however busy it is (even stopped, it never has to
// answer); a holder that ends, normally or not, leaves the claim free.
class InstanceClaim {
 public:
  InstanceClaim() = default;
  InstanceClaim(InstanceClaim&& other) noexcept;
  InstanceClaim& operator=(InstanceClaim&& other) noexcept;
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;
  ~InstanceClaim();  // releases the claim

  // Claims name for this process; an unheld claim when another process (or another
  // claim of this one) holds it, or when the runtime folder is unusable.
  static InstanceClaim Take(std::string_view name);

  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace qbase
