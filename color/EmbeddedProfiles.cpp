/*
 * Hands out pointers to the two built-in profiles' bytes and their sizes, read from the resources
 * tables, so colour code needs only this header.
 */
#include "color/EmbeddedProfiles.h"

#include "resources/EmbeddedProfiles.h"

namespace color {

const uint8_t* GetEmbeddedCmykProfile() { return resources::kPrinterCmykProfile; }
uint32_t GetEmbeddedCmykProfileSize() { return resources::kPrinterCmykProfileSize; }
const uint8_t* GetEmbeddedRgbProfile() { return resources::kDisplayRgbProfile; }
uint32_t GetEmbeddedRgbProfileSize() { return resources::kDisplayRgbProfileSize; }

}  // namespace color
