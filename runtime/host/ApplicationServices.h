#pragma once
// The application as a whole on the host: its splash, its end, its busy
// state (a modal dialog, the wait cursor), its version text and its memory
// budget, and the links it is asked to follow elsewhere.
#include <cstdint>

namespace runtime {

class ApplicationServices {
 public:
  virtual ~ApplicationServices() = default;

  virtual void ShowSplash(uint32_t milliseconds, const char16_t* caption) = 0;
  virtual void Quit() = 0;
  virtual void SetBusyCursor(bool on) = 0;
  // A modal step (reason 0) starts or ends; full screen waits meanwhile.
  virtual void BeginBusy(uint8_t reason) = 0;
  virtual void EndBusy(uint8_t reason) = 0;
  virtual const char16_t* GetVersionText(uint32_t unused) = 0;
  virtual uint32_t GetMemoryBudget() = 0;
  // A remote go-to and a URI action were followed. The view stays where it
  // is; a host may log them.
  virtual void OnRemoteGoTo() {}
  virtual void OnOpenUri() {}
};

// The host's memory budget: 10 MiB.
inline constexpr uint32_t kHostMemoryBudget = 0xA00000;

}  // namespace runtime
