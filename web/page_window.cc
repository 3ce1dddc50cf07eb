#include "web/page_window.h"

namespace web {

void PageWindow::Resize(int columns, int rows) {
  if (columns == columns_wanted_ && rows == rows_wanted_) return;
  columns_wanted_ = columns;
  rows_wanted_ = rows;
  Place();
}

// A window of a new size starts at the top left and goes at once where the
// screen as it stands asks to be looked at.
void PageWindow::Place() {
  const int screen_columns = presented_ ? latest_.columns : 80;
  const int screen_rows = presented_ ? latest_.rows : 25;
  columns_ = term::Axis(columns_wanted_, screen_columns, 0, false);
  rows_ = term::Axis(rows_wanted_, screen_rows, 0, true);
  if (!presented_) return;
  const term::FrameAttention attention = term::AttentionOf(start_, pc::machine::Screen{}, latest_);
  columns_.Follow(attention.columns);
  rows_.Follow(attention.rows);
}

void PageWindow::Follow(const pc::machine::Screen& latest) {
  const bool same_shape =
      presented_ && latest.columns == latest_.columns && latest.rows == latest_.rows;
  const pc::machine::Screen previous = presented_ ? std::move(latest_) : pc::machine::Screen{};
  latest_ = latest;
  presented_ = true;
  if (!same_shape) {
    Place();
    return;
  }
  const term::FrameAttention attention = term::AttentionOf(start_, previous, latest_);
  columns_.Follow(attention.columns);
  rows_.Follow(attention.rows);
}

}  // namespace web
