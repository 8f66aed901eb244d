#pragma once
// Runs a body inside an error trap and reports the runtime code it raised.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "runtime/errors/ErrorTrap.h"

namespace testsupport {

// The code of the runtime-domain error `body` raised, or nothing when it
// finished. An error of another domain fails the test.
template <class Body>
std::optional<uint32_t> RaisedCode(Body&& body) {
  uint32_t code = 0;
  if (runtime::TryCatch(nullptr, body, [&](const runtime::ErrorRecord& error) {
        code = error.code;
        EXPECT_STREQ(error.domain, runtime::kRuntimeDomain);
        return runtime::kHandled;
      })) {
    return std::nullopt;
  }
  return code;
}

}  // namespace testsupport
