#pragma once
// The interface through which the viewer and the library reach the
// platform: the sum of the host's focused parts (the application, windows
// and controls, the menu bar, dialogs, files, timers, the screen and the
// settings). The shell implements each part on its own and joins them; a
// host for tests or a headless probe may implement the whole at once.
// Code that needs one part may take that part alone.
//
// Every Create operation returns a complete object or null; each object goes
// back to its matching Destroy operation. Nothing is thrown across it.
//
// The parts are virtual bases, so that one class may implement a part and
// another join it into a HostServices without forwarding each operation.
#include <cstdint>

#include "runtime/host/ApplicationServices.h"
#include "runtime/host/DialogServices.h"
#include "runtime/host/FileServices.h"
#include "runtime/host/HostBitmap.h"
#include "runtime/host/HostRect.h"
#include "runtime/host/MenuServices.h"
#include "runtime/host/ScreenServices.h"
#include "runtime/host/SettingsServices.h"
#include "runtime/host/TimerServices.h"
#include "runtime/host/WindowServices.h"

namespace runtime {

class HostServices : public virtual ApplicationServices,
                     public virtual WindowServices,
                     public virtual MenuServices,
                     public virtual DialogServices,
                     public virtual FileServices,
                     public virtual TimerServices,
                     public virtual ScreenServices,
                     public virtual SettingsServices {
 public:
  ~HostServices() override = default;
};

}  // namespace runtime
