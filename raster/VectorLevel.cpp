#include "raster/VectorLevel.h"

namespace raster {

namespace detail {
std::atomic<VectorLevel> vectorLevelCap{VectorLevel::kAvx512};
}  // namespace detail

VectorLevel ProcessorVectorLevel() {
#if defined(__x86_64__)
  // The 512-bit level is that of the column sums; the byte permutes also
  // ask for their own extensions.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return VectorLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
  return VectorLevel::kSse;
#else
  return VectorLevel::kPlain;
#endif
}

}  // namespace raster
