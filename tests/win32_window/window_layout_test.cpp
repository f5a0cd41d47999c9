// The running window against its stored layout: every control found by id, of its kind, at
// its place, with its text and check state; tab order, focus, resizing and the closing.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::kControls;
using win32::TControlId;
using win32::TControlKind;

// Several kinds share a system class: labels and images are both "Static", check boxes and buttons
// both "Button". The class alone cannot tell them apart, so the kind test also looks at style
// bits. A kind outside the switch gives "?", which then fails the class comparison.
const wchar_t* ClassFor(TControlKind kind) {
  switch (kind) {
    case TControlKind::Panel:
      return L"TPanel";
    case TControlKind::Label:
    case TControlKind::Image:
      return L"Static";
    case TControlKind::Edit:
    case TControlKind::Memo:
      return L"Edit";
    case TControlKind::ComboBox:
      return L"ComboBox";
    case TControlKind::CheckBox:
    case TControlKind::Button:
      return L"Button";
    case TControlKind::ProgressBar:
      return PROGRESS_CLASSW;
  }
  return L"?";
}

// For these kinds the stored width and height are not compared, only that the control has some
// extent.
bool SizesItself(TControlKind kind) {
  return kind == TControlKind::Label || kind == TControlKind::CheckBox;
}

// IntersectRect gives zero for an empty intersection, so controls that merely touch do not
// overlap: one ending at x = 100 and one starting at 100 share no pixel. Both rectangles must be
// in the same parent's coordinates.
bool Overlap(const RECT& a, const RECT& b) {
  RECT both;
  return ::IntersectRect(&both, &a, &b) != 0;
}

class WindowLayout : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so no test goes on with a null window.
  void SetUp() override { ASSERT_NE(program_.Window(), nullptr) << program_.NoWindowReason(); }
  WindowProgram program_;
};

TEST_F(WindowLayout, WindowHasItsCaptionSizeAndStoredPlace) {
  EXPECT_EQ(Utf8(TextOf(program_.Window())), win32::kWindowLayout.caption);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  RECT client{};
  ::GetClientRect(program_.Window(), &client);
  EXPECT_EQ(client.right, win32::kWindowLayout.client_width);
  EXPECT_EQ(client.bottom, win32::kWindowLayout.client_height);
  // The stored place where the whole window fits on the work area, else moved onto it.
  RECT frame{};
  ::GetWindowRect(program_.Window(), &frame);
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless cbSize is set before the call.
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(program_.Window(), MONITOR_DEFAULTTONEAREST),
                                &monitor));
  const RECT& work = monitor.rcWork;
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  // One axis that does not fit makes this false for both, but the min below still leaves the other
  // axis at its stored value. With a work area ending at 1024, a stored left of 500 and a width of
  // 600, 1100 is too far right and the expected left is min(500, 424) = 424.
  const bool fits = win32::kWindowLayout.left + width <= work.right &&
                    win32::kWindowLayout.top + height <= work.bottom;
  EXPECT_EQ(frame.left, fits ? win32::kWindowLayout.left
                             : std::min<LONG>(win32::kWindowLayout.left, work.right - width));
  EXPECT_EQ(frame.top, fits ? win32::kWindowLayout.top
                            : std::min<LONG>(win32::kWindowLayout.top, work.bottom - height));
  EXPECT_GE(frame.left, work.left);
  EXPECT_GE(frame.top, work.top);
  EXPECT_LE(frame.right, work.right);
  EXPECT_LE(frame.bottom, work.bottom);
  EXPECT_EQ(::GetMenu(program_.Window()), nullptr);
}

TEST_F(WindowLayout, EveryControlHasItsKindPlaceTextAndState) {
  for (const auto& layout : kControls) {
    // All controls go through the same assertions, so only this trace tells which one failed.
    SCOPED_TRACE(std::string(layout.name));
    const HWND control = program_.Control(layout.id);
    ASSERT_NE(control, nullptr);
    // Window class names ignore case, so the spelling the system reports may differ from the one
    // in ClassFor.
    EXPECT_EQ(::_wcsicmp(ClassOf(control).c_str(), ClassFor(layout.kind)), 0)
        << Utf8(ClassOf(control));
    const RECT rect = RectInParent(control);
    EXPECT_EQ(rect.left, layout.left);
    EXPECT_EQ(rect.top, layout.top);
    if (SizesItself(layout.kind)) {
      EXPECT_GT(rect.right - rect.left, 0);
      EXPECT_GT(rect.bottom - rect.top, 0);
    } else if (layout.kind == TControlKind::ComboBox) {
      // Closed, its height is at least the stored one: the system keeps room for its font.
      EXPECT_EQ(rect.right - rect.left, layout.width);
      EXPECT_GE(rect.bottom - rect.top, layout.height);
    } else {
      EXPECT_EQ(rect.right - rect.left, layout.width);
      EXPECT_EQ(rect.bottom - rect.top, layout.height);
    }
    // The panel and the log sit directly on the window, the other controls on the panel. Their
    // stored left and top therefore count from the panel's corner, which is what RectInParent
    // measures from.
    const bool on_panel = layout.id != TControlId::pnlTop && layout.id != TControlId::mmoLog;
    EXPECT_EQ(::GetParent(control),
              on_panel ? program_.Control(TControlId::pnlTop) : program_.Window());

    const LONG style = ::GetWindowLongW(control, GWL_STYLE);
    switch (layout.kind) {
      case TControlKind::Label:
      case TControlKind::Edit:
      case TControlKind::Button:
        EXPECT_EQ(Utf8(TextOf(control)), layout.text);
        break;
      case TControlKind::ComboBox:
        EXPECT_EQ(Utf8(TextOf(control)), layout.text);
        // The low two bits are one number, not two flags: CBS_DROPDOWNLIST is 3 and contains the
        // bit of CBS_DROPDOWN, 2. Testing that bit alone would also accept a list that cannot be
        // typed in.
        EXPECT_EQ(style & 3, CBS_DROPDOWN) << "typed in, with a list";
        break;
      case TControlKind::CheckBox:
        EXPECT_EQ(Utf8(TextOf(control)), layout.text);
        // The button type is a number in the low bits as well, so it is masked out and compared
        // whole.
        EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX);
        EXPECT_EQ(::SendMessageW(control, BM_GETCHECK, 0, 0),
                  layout.checked ? BST_CHECKED : BST_UNCHECKED);
        break;
      case TControlKind::Memo:
        EXPECT_TRUE(style & ES_MULTILINE);
        EXPECT_EQ(TextOf(control), L"\r\n");  // one empty line
        break;
      case TControlKind::Image:
        EXPECT_EQ(style & SS_TYPEMASK, SS_BITMAP);
        EXPECT_NE(::SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
        break;
      case TControlKind::ProgressBar:
        // With FALSE the upper limit comes back as the result. The last argument stays 0, since a
        // pointer to a range structure of this process would mean nothing in the program's.
        EXPECT_EQ(::SendMessageW(control, PBM_GETRANGE, FALSE, 0), layout.range_max);
        EXPECT_EQ(::SendMessageW(control, PBM_GETPOS, 0, 0), 0);
        break;
      case TControlKind::Panel:
        break;
    }
  }
  // Flash is no default button: Enter in an input starts no run.
  const LONG flash = ::GetWindowLongW(program_.Control(TControlId::btnFlash), GWL_STYLE);
  // BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1, so only the masked comparison can show that the
  // default style is absent.
  EXPECT_EQ(flash & BS_TYPEMASK, BS_PUSHBUTTON);
}

// Labels and check boxes take their text's size in the platform's font: none may reach into
// another control, or its text would be cut.
TEST_F(WindowLayout, NoControlCoversALabelOrCheckBoxText) {
  for (const auto& sized : kControls) {
    if (!SizesItself(sized.kind)) continue;
    const RECT text_rect = RectInParent(program_.Control(sized.id));
    for (const auto& other : kControls) {
      if (other.id == sized.id || other.id == TControlId::pnlTop ||
          other.id == TControlId::mmoLog) {
        // The panel lies behind all its controls and would meet each of them; the log has another
        // parent, so its coordinates cannot be compared with the panel's children.
        continue;
      }
      EXPECT_FALSE(Overlap(text_rect, RectInParent(program_.Control(other.id))))
          << sized.name << " meets " << other.name;
    }
  }
}

TEST_F(WindowLayout, FocusStartsInTheFileNameAndTabFollowsTheStoredOrder) {
  // GetFocus sees only the calling thread's own input state, so the focus of the program's window
  // thread is read with GetGUIThreadInfo. It is nullptr when the call fails or nothing has the
  // focus.
  auto focus = [&] {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    return ::GetGUIThreadInfo(program_.ThreadId(), &gui) ? gui.hwndFocus : nullptr;
  };
  ASSERT_TRUE(WaitUntil([&] { return focus() == program_.Control(TControlId::edFilename); }))
      << "focus is on " << ::GetDlgCtrlID(focus());

  // Tab pressed in each control in turn, the log included, comes round to the file name.
  for (std::size_t i = 1; i <= std::size(win32::kTabOrder); ++i) {
    // The remainder brings the last step back to entry 0: with three stops, i = 1, 2, 3 expects
    // entries 1, 2, 0.
    const TControlId expected = win32::kTabOrder[i % std::size(win32::kTabOrder)];
    // Read afresh for each step, as the keys must go to the window that really has the focus,
    // which for a combo box is its inner edit.
    const HWND from = focus();
    ::PostMessageW(from, WM_KEYDOWN, VK_TAB, 1);
    ::PostMessageW(from, WM_KEYUP, VK_TAB, 1 | (3u << 30));
    // A combo box has the focus in its edit.
    const HWND stop = program_.Control(expected);
    // Posted keys are handled some time later, so the focus is polled instead of read once.
    EXPECT_TRUE(WaitUntil(
        [&] {
          const HWND now = focus();
          return now == stop || (now != nullptr && ::GetParent(now) == stop);
        },
        10000))
        << "stop " << i << " is " << ::GetDlgCtrlID(focus());
  }
  EXPECT_EQ(TextOf(program_.Control(TControlId::mmoLog)), L"\r\n") << "Tab typed into the log";
}

TEST_F(WindowLayout, ResizingStretchesBarAndLogOnly) {
  // Controls that must keep both place and size when the window grows.
  const TControlId fixed[] = {TControlId::edFilename, TControlId::btnFlash, TControlId::Image1,
                              TControlId::lbWww};
  RECT before[std::size(fixed)];
  for (std::size_t i = 0; i < std::size(fixed); ++i)
    before[i] = RectInParent(program_.Control(fixed[i]));

  // Starts as the wanted client area and is widened by the frame. Left and top can become
  // negative, so the outer size is the difference of the edges, not right and bottom.
  RECT frame{0, 0, 800, 500};
  ::AdjustWindowRectEx(&frame, ::GetWindowLongW(program_.Window(), GWL_STYLE), FALSE, 0);
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(program_.Window(), WM_NULL, 0, 0, SMTO_NORMAL, kReplyMs, &ignored);
  ::SetWindowPos(program_.Window(), nullptr, 0, 0, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
  // The rectangles below are read only after the program takes messages again.
  ASSERT_TRUE(program_.WaitIdle());

  const RECT panel = RectInParent(program_.Control(TControlId::pnlTop));
  EXPECT_EQ(panel.right - panel.left, 800);
  // The panel keeps its height of 192 while its width follows the window. The bar stays one pixel
  // inside it, from 1 to 799 and down to 191, and the log takes the rest, from 192 to 500.
  EXPECT_EQ(panel.bottom - panel.top, 192);
  const RECT bar = RectInParent(program_.Control(TControlId::pbr));
  EXPECT_EQ(bar.left, 1);
  EXPECT_EQ(bar.right, 799);
  EXPECT_EQ(bar.bottom, 191);
  const RECT log = RectInParent(program_.Control(TControlId::mmoLog));
  EXPECT_EQ(log.top, 192);
  EXPECT_EQ(log.right - log.left, 800);
  EXPECT_EQ(log.bottom, 500);
  for (std::size_t i = 0; i < std::size(fixed); ++i) {
    const RECT after = RectInParent(program_.Control(fixed[i]));
    EXPECT_TRUE(::EqualRect(&after, &before[i])) << static_cast<int>(fixed[i]);
  }
}

TEST_F(WindowLayout, ClosingEndsTheProgramWithExitCodeZero) {
  ::PostMessageW(program_.Window(), WM_CLOSE, 0, 0);
  // WaitForExit gives -1 for a program that is still running after the bound, so 0 also proves
  // that it ended.
  EXPECT_EQ(program_.WaitForExit(), 0);
}

}  // namespace
}  // namespace zelkora::testing
