/*
 * A runtime::HostServices for tests, in which the three public fields are the only state.
 * GetMemoryBudget, IsInputPending and GetLanguageIndex read those fields at each call, so a test
 * can set them before or between the calls made by the code under test. The other queries give
 * fixed answers: a 240 by 320 work area, 96 dpi, "Test host" as the version text and an empty
 * recent-file name.
 */
#pragma once
// A host for tests: every operation does nothing or returns null, except
// what a test sets. Tests derive from it to record what they need.
#include <string>
#include <vector>

#include "runtime/host/HostServices.h"

namespace testsupport {

class FakeHostServices : public runtime::HostServices {
 public:
  // Starts at the runtime's own kHostMemoryBudget, so code under test sees the normal budget
  // unless a test lowers it.
  uint32_t memoryBudget = runtime::kHostMemoryBudget;
  // Stays false unless a test sets it, so code that polls for input between steps is never
  // interrupted by default.
  bool inputPending = false;
  uint32_t languageIndex = 0;

  void ShowSplash(uint32_t, const char16_t*) override {}
  void Quit() override {}
  // Every Create method that returns a pointer returns null here, so the code under test gets no
  // dialog, window, bitmap or timer. The matching Destroy methods ignore whatever they are passed.
  runtime::TextBoxDialog* CreateTextBox() override { return nullptr; }
  void DestroyTextBox(runtime::TextBoxDialog*) override {}
  runtime::ListDialog* CreateListDialog(bool) override { return nullptr; }
  void DestroyListDialog(runtime::ListDialog*) override {}
  runtime::FileBrowserDialog* CreateFileBrowser() override { return nullptr; }
  void DestroyFileBrowser(runtime::FileBrowserDialog*) override {}
  runtime::FindDialog* CreateFindDialog() override { return nullptr; }
  void DestroyFindDialog(runtime::FindDialog*) override {}
  runtime::GoToPageDialog* CreateGoToPageDialog() override { return nullptr; }
  void DestroyGoToPageDialog(runtime::GoToPageDialog*) override {}
  runtime::ZoomDialog* CreateZoomDialog() override { return nullptr; }
  void DestroyZoomDialog(runtime::ZoomDialog*) override {}
  runtime::TextEntryDialog* CreatePasswordDialog() override { return nullptr; }
  void DestroyPasswordDialog(runtime::TextEntryDialog*) override {}
  runtime::PropertiesDialog* CreatePropertiesDialog() override { return nullptr; }
  void DestroyPropertiesDialog(runtime::PropertiesDialog*) override {}
  runtime::MessageBoxDialog* CreateMessageBox() override { return nullptr; }
  void DestroyMessageBox(runtime::MessageBoxDialog*) override {}
  runtime::HostWindow* CreateViewWindow(runtime::HostWindow*, bool) override { return nullptr; }
  void DestroyWindow(runtime::HostWindow*) override {}
  runtime::HostTreeView* CreateTreeView(runtime::HostWindow*) override { return nullptr; }
  void DestroyTreeView(runtime::HostTreeView*) override {}
  void SetActiveViewText() override {}
  void SetPendingText(const char16_t*) override {}
  void CreateMenuBar(const runtime::MenuItemDesc*) override {}
  runtime::HostWindow* CreateButton(runtime::HostWindow*) override { return nullptr; }
  void DestroyButtonWindow(runtime::HostWindow*) override {}
  runtime::HostEdit* CreateEdit(runtime::HostWindow*) override { return nullptr; }
  void DestroyEdit(runtime::HostEdit*) override {}
  runtime::HostBitmap* CreateBitmap(int32_t, int32_t) override { return nullptr; }
  void DestroyBitmap(runtime::HostBitmap*) override {}
  // No timer is made, so the callback and its context pointer are never used or called.
  runtime::HostTimer* CreateTimer(uint32_t, void*, runtime::HostTimerCallback) override {
    return nullptr;
  }
  void DestroyTimer(runtime::HostTimer*) override {}
  // Writes the rectangle 0, 0, 240, 320 and returns its bottom, 320, as the height.
  int32_t GetWorkArea(runtime::HostRect* area) override {
    *area = {0, 0, 240, 320};
    return area->bottom;
  }
  uint32_t GetLanguageIndex() override { return languageIndex; }
  bool IsInputPending() override { return inputPending; }
  void SetOemIgnoreApp(uint32_t, uint32_t) override {}
  void AddRecentFile(const char16_t*) override {}
  // Gives a valid empty string rather than null for any index.
  const char16_t* GetRecentFile(uint32_t) override { return u""; }
  void SetBusyCursor(bool) override {}
  void BeginBusy(uint8_t) override {}
  void EndBusy(uint8_t) override {}
  const char16_t* GetVersionText(uint32_t) override { return u"Test host"; }
  uint32_t GetMemoryBudget() override { return memoryBudget; }
  int32_t GetScreenDpi() override { return 96; }
  // Leaves both outputs unwritten.
  bool GetInitialZoom(uint32_t*, float*) override { return false; }
  bool GetKeepToolbarInFullScreen() override { return false; }
};

}  // namespace testsupport
