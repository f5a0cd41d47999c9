#pragma once

#include <string>

#include "cli/text_sink.h"

namespace zelkora::cli {

// The progress bar of a terminal: one line, redrawn in place with a carriage return.
// It shares the screen with the log, so a log line first clears it (or, once the bar is
// full, ends it with a newline so that the finished bar stays above the closing lines).
class ProgressBar {
 public:
  static constexpr int kWidth = 40;  // cells between the brackets

  explicit ProgressBar(ITextSink& out) : out_(out) {}

  void SetMax(int max);
  void SetPosition(int position);
  // Called before a log line goes out.
  void MakeRoomForLine();
  // Ends a bar still on screen with a newline; whatever follows starts on a line of its own.
  void Finish();

  // 0 to 100, from the position and the maximum as the window's bar would show them.
  int Percent() const;

 private:
  void Update();

  ITextSink& out_;
  int max_ = 100;
  int position_ = 0;
  bool started_ = false;  // nothing is drawn before the run first sets the bar
  bool on_screen_ = false;
  int drawn_percent_ = -1;
  std::string frame_;  // reused for every redraw
};

}  // namespace zelkora::cli
