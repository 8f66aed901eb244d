// The small support objects of the page render: the render state's plain
// mode, the forwarding runner and the activation owner.
#include <gtest/gtest.h>

#include <vector>

#include "raster/ActivationOwner.h"
#include "raster/ForwardingRunner.h"
#include "raster/RenderState.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/support/CaughtError.h"

namespace {

using raster::RenderState;

// Only a mode of exactly 2 with a null override counts as plain. The 0x80000002 case shows that
// the whole mode word is compared, not just the bits of 2, and a null state pointer gives false.
TEST(RenderSupportTest, PlainModeNeedsModeTwoAndNoOverride) {
  const int overlay = 0;
  struct Case {
    const char* name;
    uint32_t mode;
    const void* override;
    bool plain;
  } cases[] = {
      {"plain", 2, nullptr, true},
      {"plain with an override", 2, &overlay, false},
      {"mode 0", 0, nullptr, false},
      {"mode 3", 3, nullptr, false},
      {"mode with the plain bit among others", 0x80000002u, nullptr, false},
  };
  for (const Case& c : cases) {
    const RenderState state{c.mode, c.override};
    EXPECT_EQ(RenderState::IsPlainMode(&state), c.plain) << c.name;
  }
  EXPECT_FALSE(RenderState::IsPlainMode(nullptr));
}

// Logs each call's arguments and answers with a in the upper 32 bits and b + c in the lower, so a
// test can see that the full 64-bit result comes back through the runner.
struct Recorder final : raster::Runnable {
  int64_t Run(uint32_t a, uint32_t b, uint32_t c) override {
    calls.push_back({a, b, c});
    // The shift is done on int64_t so that the high bits survive: a = 0xffffffff, b = 2, c = 3
    // gives 0xffffffff00000005.
    return (int64_t{a} << 32) | (b + c);
  }
  std::vector<std::vector<uint32_t>> calls;
};

// The runner holds the address of the owner's current-target pointer, not the target itself, so
// reassigning `current` redirects later calls without touching the runner. It answers 0 with no
// target, with itself as the target, and when built on a null pointer.
TEST(RenderSupportTest, RunnerForwardsToTheOwnersCurrentTarget) {
  Recorder first, second;
  raster::Runnable* current = nullptr;
  raster::ForwardingRunner runner(&current);
  EXPECT_EQ(runner.Run(1, 2, 3), 0);  // no target yet
  current = &first;
  EXPECT_EQ(runner.Run(0xffffffffu, 2, 3), (int64_t{0xffffffff} << 32) | 5);  // 64-bit answer
  current = &second;
  runner.Run(7, 8, 9);
  current = &runner;
  // With the runner as its own target the call returns 0, and neither recorder logs it.
  EXPECT_EQ(runner.Run(1, 1, 1), 0);  // never runs itself
  EXPECT_EQ(first.calls, (std::vector<std::vector<uint32_t>>{{0xffffffffu, 2, 3}}));
  EXPECT_EQ(second.calls, (std::vector<std::vector<uint32_t>>{{7, 8, 9}}));
  raster::ForwardingRunner orphan(nullptr);
  EXPECT_EQ(orphan.Run(1, 2, 3), 0);
}

struct Device final : raster::Activatable {
  void CloseActive(uint32_t a, uint32_t b) override { closes.push_back({a, b}); }
  std::vector<std::vector<uint32_t>> closes;
};

// For both an active and an inactive device, the owner is linked after construction and unlinked
// after the first Close. Neither the second Close nor the destructor adds a call. An active device
// gets exactly one close, with the first Close's arguments (4, 5), and both kinds of device end
// inactive.
TEST(RenderSupportTest, ActivationOwnerClosesAnActiveObjectOnce) {
  runtime::LibraryContext context;
  struct Case {
    const char* name;
    bool active;
    size_t closes;
  } cases[] = {{"active", true, 1}, {"inactive", false, 0}};
  for (const Case& c : cases) {
    Device device;
    device.active = c.active;
    {
      // The inner braces end the owner's life before the checks, so its destructor also runs on an
      // owner that is already closed.
      raster::ActivationOwner owner(&context, &device);
      EXPECT_TRUE(owner.IsLinked()) << c.name;
      owner.Close(4, 5);
      EXPECT_FALSE(owner.IsLinked()) << c.name;
      owner.Close(6, 7);
    }
    EXPECT_FALSE(device.active) << c.name;
    ASSERT_EQ(device.closes.size(), c.closes) << c.name;
    if (c.closes != 0) {
      EXPECT_EQ(device.closes[0], (std::vector<uint32_t>{4, 5})) << c.name;
    }
  }

  // An error passing the owner closes the device through the cleanup chain.
  Device device;
  device.active = true;
  // Here the owner is never closed by hand: ThrowError unwinds through the context, and the
  // owner's entry on the cleanup chain closes the active device once. CaughtError hands back the
  // error record as an optional.
  const auto error = testsupport::CaughtError(&context, [&] {
    raster::ActivationOwner owner(&context, &device);
    runtime::ThrowError(&context, runtime::ErrorRecord{runtime::kRuntimeDomain, runtime::kMalformed, 0});
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(device.active);
  EXPECT_EQ(device.closes.size(), 1u);
}

}  // namespace
