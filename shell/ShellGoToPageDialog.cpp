/*
 * Implements the go-to-page dialog. It picks the compact or the normal template, shows the four
 * localized texts and applies the dialog font to the four controls. It lays them out for the
 * client width when it opens and on each resize. On destroy it copies the page field into typed_,
 * which GetText returns. OK and Cancel on the soft keys end it.
 */
#include "shell/ShellGoToPageDialog.h"

#include <algorithm>

#include "platform/Dialog.h"
#include "platform/Window.h"
#include "shell/DialogCommands.h"
#include "shell/DialogTemplates.h"
#include "shell/Localization.h"

namespace shell {

namespace {

// Each slot pairs a text id with the control that shows it; the constructor passes the count 4,
// which must match this table.
constexpr DialogTexts::Slot kGoToTexts[] = {{kGoToPromptText, kGoToPrompt},
                                            {kGoToCountLabelText, kGoToCountLabel},
                                            {kGoToPageText, kGoToField},
                                            {kGoToCountText, kGoToCount}};
// The four controls given the dialog font, a count also written as 4 at the call.
constexpr int kGoToFontControls[] = {kGoToPrompt, kGoToField, kGoToCount, kGoToCountLabel};
// The most characters read back from the page field when the dialog closes.
constexpr uint32_t kGoToFieldLimit = 256;
// Padding in pixels added to each measured text width, so a label is not cut at its last
// character.
constexpr int kGoToTextRoom = 10;

struct Box {
  int x, y, width, height;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
};

// Beside a reference: right of it by a fifth of its height, centred on it.
Box Beside(const Box& reference, int width, int height) {
  // Example: a reference 20 high at y 10 and a box 12 high gives a gap of 4 to its right and y 10
  // + (20 - 12) / 2 = 14.
  return Box{reference.Right() + reference.height / 5, reference.y + (reference.height - height) / 2, width, height};
}

// Below a reference: at its left edge, lower by its height / d.
Box Below(const Box& reference, int d, int width, int height) {
  // A d of 1 leaves a gap of one whole reference height, and a d of 5 leaves a fifth; a reference
  // 20 high and 5 gives a gap of 4.
  return Box{reference.x, reference.Bottom() + reference.height / d, width, height};
}

}  // namespace

// Asks for the input panel, since the page number is typed.
ShellGoToPageDialog::ShellGoToPageDialog(AppState& app) : ShellDialog(app, kGoToTexts, 4) { SetWantsInputPanel(true); }

uint32_t ShellGoToPageDialog::GetTemplateId() {
  return IsCompactLayout() ? kGoToPageCompactTemplate : kGoToPageTemplate;
}

intptr_t ShellGoToPageDialog::OnInitDialog(platform::HWND window) {
  DialogBase::OnInitDialog(window);
  Texts().ShowAll(window);
  font_.Apply(window, kGoToFontControls, 4);
  Layout(ClientSize(window).cx);
  FocusField(window, kGoToField);
  return 0;
}

void ShellGoToPageDialog::Layout(int width) {
  const platform::HWND window = Window();
  const platform::HWND prompt = platform::GetDlgItem(window, kGoToPrompt);
  const platform::HWND label = platform::GetDlgItem(window, kGoToCountLabel);
  // Without the prompt or the count label there is nothing to lay out, so the controls keep their
  // template places.
  if (prompt == nullptr || label == nullptr) return;
  const platform::RECT promptRect = ControlRect(window, kGoToPrompt);
  const platform::RECT fieldRect = ControlRect(window, kGoToField);
  const int left = promptRect.left;
  // At least 1, so the widths clamped by room below never become zero or negative on a very narrow
  // dialog.
  const int room = std::max(1, width - 2 * left);
  const int line = LineHeight(prompt);
  // The field keeps its template height but is never shorter than a text line plus 4; a line of 16
  // gives at least 20.
  const int fieldHeight = std::max<int>(fieldRect.bottom - fieldRect.top, line + 4);
  const int fieldWidth = std::min<int>(fieldRect.right - fieldRect.left, room);
  // Labels as wide as their texts, and no wider than the dialog: a longer
  // text breaks into lines.
  const auto sized = [&](platform::HWND control) {
    const int textWidth = std::min<int>(TextExtent(control).cx + kGoToTextRoom, room);
    return Box{left, 0, textWidth, std::max(line, WrappedTextHeight(control, textWidth))};
  };
  Box promptBox = sized(prompt);
  promptBox.y = promptRect.top;
  const Box labelSize = sized(label);
  const platform::SIZE count = TextExtent(platform::GetDlgItem(window, kGoToCount));
  const int countWidth = std::min<int>(count.cx + kGoToTextRoom, room);
  Box field{}, labelBox{}, countBox{};
  // When this check against the dialog width passes, the field goes to the right of the prompt.
  // Otherwise all four controls are stacked.
  if (promptBox.x + promptBox.Right() + promptBox.height / 5 + fieldWidth <= width) {
    field = Beside(promptBox, fieldWidth, fieldHeight);
    // A field taller than the prompt, centred on it, starts above the top. Prompt and field are
    // then pushed down together until the field's top is 0.
    if (field.y < 0) {
      promptBox.y -= field.y;
      field.y = 0;
    }
    labelBox = Below(promptBox, 1, labelSize.width, labelSize.height);
    countBox = Beside(labelBox, countWidth, line);
    // A count that would pass the right margin moves under its label instead.
    if (countBox.Right() > width - left) countBox = Below(labelBox, 5, countWidth, line);
  } else {
    field = Below(promptBox, 5, fieldWidth, fieldHeight);
    labelBox = Below(field, 1, labelSize.width, labelSize.height);
    countBox = Below(labelBox, 5, countWidth, line);
  }
  PlaceControl(window, kGoToPrompt, promptBox.x, promptBox.y, promptBox.width, promptBox.height);
  PlaceControl(window, kGoToField, field.x, field.y, field.width, field.height);
  PlaceControl(window, kGoToCountLabel, labelBox.x, labelBox.y, labelBox.width, labelBox.height);
  PlaceControl(window, kGoToCount, countBox.x, countBox.y, countBox.width, countBox.height);
}

intptr_t ShellGoToPageDialog::OnSize(platform::WPARAM, int width, int) {
  Layout(width);
  return 0;
}

// The field is read here, while the controls still exist.
void ShellGoToPageDialog::OnDestroy() { ReadControlText(Window(), kGoToField, kGoToFieldLimit, typed_); }

bool ShellGoToPageDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM) {
  return EndOnSoftKey(Window(), wParam, kCommandOk, kCommandCancel);
}

bool ShellGoToPageDialog::IsTextEntryControl(int id) { return id == kGoToField; }

}  // namespace shell
