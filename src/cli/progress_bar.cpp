/*
 * Draws a text progress bar over itself and clears or closes it when other output needs the line.
 * The setters redraw through Update, which skips frames that would look the same. on_screen_ tells
 * whether the cursor's line holds a bar, and drawn_percent_ what it showed.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdint>

namespace zelkora::cli {

namespace {

// Frame: "\r[" + cells + "] " + percent in three columns + "%".
constexpr std::size_t kFrameSize = 2 + ProgressBar::kWidth + 2 + 4;

}  // namespace

void ProgressBar::SetMax(int max) {
  max_ = max;
  Update();
}

void ProgressBar::SetPosition(int position) {
  position_ = position;
  Update();
}

int ProgressBar::Percent() const {
  if (max_ <= 0) return 0;
  // Widened because position times 100 can overflow an int. The division rounds down, so 999 of
  // 1000 shows 99, not 100.
  const std::int64_t percent = std::int64_t{std::clamp(position_, 0, max_)} * 100 / max_;
  return static_cast<int>(percent);
}

void ProgressBar::Update() {
  started_ = true;
  const int percent = Percent();
  // A full bar that a log line has already closed is not drawn a second time.
  if (percent == drawn_percent_ && (on_screen_ || percent == 100)) return;

  // Rounded down as well: 50% fills 20 of the 40 cells, 1% none.
  const int filled = percent * kWidth / 100;
  frame_.assign("\r[");
  frame_.append(static_cast<std::size_t>(filled), '#');
  frame_.append(static_cast<std::size_t>(kWidth - filled), '-');
  frame_.append("] ");
  if (percent < 100) frame_.push_back(' ');
  if (percent < 10) frame_.push_back(' ');
  frame_.append(std::to_string(percent));
  frame_.push_back('%');
  out_.Write(frame_);
  on_screen_ = true;
  drawn_percent_ = percent;
}

void ProgressBar::MakeRoomForLine() {
  if (!on_screen_) return;
  on_screen_ = false;
  if (drawn_percent_ == 100) {
    out_.Write("\n");
    return;
  }
  frame_.assign("\r");
  // Blanks the 47 visible columns; the frame's remaining character is its leading carriage return.
  frame_.append(kFrameSize - 1, ' ');
  frame_.push_back('\r');
  out_.Write(frame_);
}

void ProgressBar::Finish() {
  if (!on_screen_) return;
  on_screen_ = false;
  out_.Write("\n");
}

}  // namespace zelkora::cli
