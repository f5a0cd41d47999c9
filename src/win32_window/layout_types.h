#pragma once

#include <string_view>

namespace zelkora::win32 {

enum class TControlKind {
  Panel,
  Label,
  Image,
  Edit,
  ComboBox,
  CheckBox,
  Button,
  ProgressBar,
  Memo
};

struct TWindowLayout {
  std::string_view caption;
  int left;  // stored screen position of the window's frame
  int top;
  int client_width;
  int client_height;
  int panel_bevel;  // width of the top panel's raised edge
};

// One control; positions are relative to its parent's client area (the panel for the
// controls on it). Labels and check boxes size themselves to their text at run time.
template <class Id>
struct TControlLayout {
  Id id;
  std::string_view name;
  TControlKind kind;
  int left;
  int top;
  int width;
  int height;
  std::string_view text;  // UTF-8; a line break is "\n"
  bool checked;
  bool bold;
  bool hand_cursor;
  int colour;     // 0x00BBGGRR, or -1 for the default
  int range_max;  // the progress bar's maximum
};

template <class Id>
struct TMenuItemLayout {
  Id id;
  std::string_view name;
  std::string_view text;
};

}  // namespace zelkora::win32
