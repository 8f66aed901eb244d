#pragma once
// The bytes of the built-in ICC profiles, generated at build time by
// resources/profiles/make_profiles.py (sources in resources/profiles/README.md).
#include <cstdint>

namespace resources {

extern const uint8_t kDisplayRgbProfile[];
extern const uint32_t kDisplayRgbProfileSize;
extern const uint8_t kPrinterCmykProfile[];
extern const uint32_t kPrinterCmykProfileSize;

}  // namespace resources
