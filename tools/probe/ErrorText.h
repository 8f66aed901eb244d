#pragma once
// How the probe words an error: "malformed file (runtime 2)".
#include <string>

#include "runtime/errors/ErrorMeaning.h"

namespace probe {

inline std::string ErrorText(const runtime::ErrorRecord& record) {
  char text[96];
  return runtime::DescribeError(record, text, sizeof text);
}

}  // namespace probe
