#pragma once
// How the user picks a file on the host: the recent-files list (with a
// Browse button when asked), the file browser, and the recent-files record
// both read from and the viewer adds to.
#include <cstdint>

namespace runtime {

class ListDialog;
class FileBrowserDialog;

class FileServices {
 public:
  virtual ~FileServices() = default;

  virtual ListDialog* CreateListDialog(bool showBrowse) = 0;
  virtual void DestroyListDialog(ListDialog* dialog) = 0;
  virtual FileBrowserDialog* CreateFileBrowser() = 0;
  virtual void DestroyFileBrowser(FileBrowserDialog* dialog) = 0;
  virtual void AddRecentFile(const char16_t* path) = 0;
  // The recent file at `index`; empty when there is none.
  virtual const char16_t* GetRecentFile(uint32_t index) = 0;
};

}  // namespace runtime
