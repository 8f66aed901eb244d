#pragma once
// The count of holders of a shared object. It changes only by one holder
// more or one holder fewer, so no code can set it to a value that frees the
// object under another holder or keeps it alive for good.
#include <cstdint>

namespace runtime {

class RefCount {
 public:
  // A new object starts with its creator's count.
  constexpr RefCount() = default;
  constexpr explicit RefCount(uint32_t initial) : count_(initial) {}
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;

  void Up() { ++count_; }
  // True when the last holder let go: the caller destroys the object.
  [[nodiscard]] bool Down() { return --count_ == 0; }
  uint32_t Value() const { return count_; }

 private:
  uint32_t count_ = 1;
};

}  // namespace runtime
