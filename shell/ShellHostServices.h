#pragma once
// ShellHostServices: the one object through which the viewer and the
// library's bitmap code reach the platform. It joins the shell's parts,
// each implementing one part of the host on its own. The application owns
// it for the whole run.
#include "runtime/host/HostServices.h"
#include "shell/ShellApplicationServices.h"
#include "shell/ShellDialogServices.h"
#include "shell/ShellFileServices.h"
#include "shell/ShellMenuServices.h"
#include "shell/ShellScreenServices.h"
#include "shell/ShellSettingsServices.h"
#include "shell/ShellTimerServices.h"
#include "shell/ShellWindowServices.h"

namespace shell {

// The menu part comes before the screen part, which reads its bar height.
class ShellHostServices final : public runtime::HostServices,
                                public ShellApplicationServices,
                                public ShellWindowServices,
                                public ShellMenuServices,
                                public ShellDialogServices,
                                public ShellFileServices,
                                public ShellTimerServices,
                                public ShellScreenServices,
                                public ShellSettingsServices {
 public:
  // The parts of the application of `app`, which outlives them.
  explicit ShellHostServices(AppState& app)
      : ShellApplicationServices(app),
        ShellWindowServices(app),
        ShellMenuServices(app),
        ShellDialogServices(app),
        ShellFileServices(app),
        ShellTimerServices(app),
        ShellScreenServices(static_cast<const ShellMenuServices&>(*this)),
        ShellSettingsServices(app) {}
};

}  // namespace shell
