#pragma once
// The user's settings the viewer reads or changes through the host.
#include <cstdint>

namespace runtime {

class SettingsServices {
 public:
  virtual ~SettingsServices() = default;

  // The language of the user interface's texts.
  virtual uint32_t GetLanguageIndex() = 0;
  virtual void SetOemIgnoreApp(uint32_t oldPenTool, uint32_t newPenTool) = 0;
  // The zoom a document opens at; false when none is set.
  virtual bool GetInitialZoom(uint32_t* zoomMode, float* zoomFactor) = 0;
  virtual bool GetKeepToolbarInFullScreen() = 0;
};

}  // namespace runtime
