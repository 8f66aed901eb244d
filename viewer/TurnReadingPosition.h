#pragma once
// The reading position of a run of quarter turns. The character found
// before the run's first turn serves every turn of it, so that a turn and
// its way back, or a full circle, give back the same picture: one found
// afresh before each turn drifts, since the first character shown of a
// turned page is another one. Its place in the window turns with the view
// about the window's centre, as the picture turns when the device is
// turned: a heading at the top left goes to the top right after a right
// turn, and its page stays in the window rather than leaving a strip of it
// beside the next page. Any other change of the view ends the run.
//
//   turns.BeforeTurn(document, interaction, view);
//   view->RotateRight();
//   turns.AfterTurn();
#include "viewer/PageView.h"
#include "viewer/ReadingPosition.h"

namespace pdf {
class Document;
}

namespace viewer {

class DocumentInteraction;

class TurnReadingPosition {
 public:
  // Before a turn of `view`: the place is found unless the view still
  // stands where the last turn left it.
  void BeforeTurn(pdf::Document* document, DocumentInteraction* interaction, PageView* view);
  // After the turn: the place goes back into the window, and the view as
  // it then stands is noted.
  void AfterTurn();

 private:
  ReadingPosition kept_{nullptr, nullptr, nullptr};
  PageView* view_ = nullptr;
  // The turn and the window's centre the character's place was found at.
  int32_t rotation_ = 0;
  int64_t centreX_ = 0, centreY_ = 0;
  PageView::ShownPlace after_;
  bool turned_ = false;
};

}  // namespace viewer
