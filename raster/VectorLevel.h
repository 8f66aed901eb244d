#pragma once
// How wide the vector loops of the image reductions may be. Each of them
// takes the widest form the processor has and falls back to narrower ones
// (and in the end plain loops) that give the same bytes. A processor-wide
// cap lowers that choice, so that tests run the narrower forms too on a
// processor that would never take them; it never lifts a loop above what
// the processor reports, as each loop still asks the processor as well.
// Read once per row or call, never per pixel.
#include <atomic>
#include <cstdint>

namespace raster {

enum class VectorLevel : uint8_t {
  kPlain,   // no vector loops at all
  kSse,     // 128-bit loops (SSE2, SSSE3)
  kAvx2,    // 256-bit loops
  kAvx512,  // 512-bit loops (byte and word arithmetic, byte permutes)
};

// The widest level this processor runs.
// Test seam: tests run each vector level this processor has.
VectorLevel ProcessorVectorLevel();

namespace detail {
extern std::atomic<VectorLevel> vectorLevelCap;
}  // namespace detail

// Whether loops of `level` may run under the cap; whether the processor
// has their instructions is the loop's own question.
inline bool VectorLevelAllowed(VectorLevel level) {
  return level <= detail::vectorLevelCap.load(std::memory_order_relaxed);
}

// Caps the level for the length of a scope and puts the old cap back at
// its end. Set before drawing, not while another thread draws.
class ScopedVectorLevelCap {
 public:
  explicit ScopedVectorLevelCap(VectorLevel cap)
      : previous_(detail::vectorLevelCap.exchange(cap, std::memory_order_relaxed)) {}
  ~ScopedVectorLevelCap() { detail::vectorLevelCap.store(previous_, std::memory_order_relaxed); }
  ScopedVectorLevelCap(const ScopedVectorLevelCap&) = delete;
  ScopedVectorLevelCap& operator=(const ScopedVectorLevelCap&) = delete;

 private:
  VectorLevel previous_;
};

}  // namespace raster
