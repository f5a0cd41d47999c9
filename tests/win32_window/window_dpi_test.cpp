// The window started at 144 DPI (150 %): Wine's LogPixels set to 144 for this test alone (it
// runs by itself, and the old value is put back), every control scaled by 1.5 and no label
// covered.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "child_program_win32.h"
#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::kControls;
using win32::TControlId;
using win32::TControlKind;

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";

// LogPixels of the session's desktop, set while it lives.
class LogPixels {
 public:
  // The order matters: the key is opened or created, the present value is read into old_, and only
  // then is the new one written, so the destructor knows what to put back.
  explicit LogPixels(DWORD dpi) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                      &key_, nullptr);
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                           &size) == ERROR_SUCCESS) {
      old_ = value;
    }
    set_ = ::RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                            sizeof dpi) == ERROR_SUCCESS;
  }
  ~LogPixels() {
    // With no earlier value the entry is deleted, not written, so the key ends as it was found.
    if (old_) {
      ::RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*old_),
                       sizeof *old_);
    } else {
      ::RegDeleteValueW(key_, L"LogPixels");
    }
    ::RegCloseKey(key_);
  }
  bool Set() const { return set_; }

 private:
  HKEY key_ = nullptr;
  // Empty when the key held no LogPixels before.
  std::optional<DWORD> old_;
  bool set_ = false;
};

// MulDiv rounds to the nearest whole number: 8 becomes 12, and 15 becomes 23 (from 22.5).
int At150(int length) {
  return ::MulDiv(length, 144, 96);
}

// Right and bottom edges lie outside a rectangle, so two that only touch do not overlap: spans 0
// to 10 and 10 to 20 share nothing.
bool Overlap(const RECT& a, const RECT& b) {
  RECT both;
  return ::IntersectRect(&both, &a, &b) != 0;
}

TEST(WindowDpi, AtLogPixels144EveryControlIsScaledAndNoLabelCovered) {
  // Declared before the program, so the value is in place when the window starts and is put back
  // only after the program's destructor has run.
  LogPixels dpi(144);
  ASSERT_TRUE(dpi.Set());
  WindowProgram program;
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  RECT client{};
  ::GetClientRect(program.Window(), &client);
  EXPECT_EQ(client.right, At150(win32::kWindowLayout.client_width));
  EXPECT_EQ(client.bottom, At150(win32::kWindowLayout.client_height));
  for (const auto& layout : kControls) {
    SCOPED_TRACE(std::string(layout.name));
    const RECT rect = RectInParent(program.Control(layout.id));
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    switch (layout.kind) {
      case TControlKind::Label:
      case TControlKind::CheckBox:
        // Sized to their texts in the font at 144 DPI, which is about 1.5 times as large.
        EXPECT_GE(rect.left, At150(layout.left));
        EXPECT_EQ(rect.top, At150(layout.top));
        EXPECT_GT(width, layout.width);
        break;
      case TControlKind::Image:
        // The left edge is only a lower bound here: a control may stand further right than its
        // scaled place, but not further left.
        EXPECT_GE(rect.left, At150(layout.left));
        EXPECT_EQ(rect.top, At150(layout.top));
        EXPECT_EQ(width, At150(layout.width));
        EXPECT_EQ(height, At150(layout.height));
        break;
      case TControlKind::Edit:
      case TControlKind::Button:
      case TControlKind::ComboBox:
        EXPECT_GE(rect.left, At150(layout.left));
        EXPECT_EQ(rect.top, At150(layout.top));
        EXPECT_EQ(width, At150(layout.width));
        // A combo box works out its closed height from its font, so it may come out taller than
        // the layout asks.
        if (layout.kind == TControlKind::ComboBox) {
          EXPECT_GE(height, At150(layout.height));
        } else {
          EXPECT_EQ(height, At150(layout.height));
        }
        break;
      case TControlKind::Panel:
        EXPECT_EQ(height, At150(layout.height));
        break;
      case TControlKind::ProgressBar:
        EXPECT_EQ(height, At150(layout.height));
        break;
      case TControlKind::Memo:
        // The log starts where the first entry of kControls ends, so this line depends on the
        // order of that table.
        EXPECT_EQ(rect.top, At150(kControls[0].height));
        break;
    }
  }
  for (const auto& sized : kControls) {
    if (sized.kind != TControlKind::Label && sized.kind != TControlKind::CheckBox) continue;
    const RECT text = RectInParent(program.Control(sized.id));
    for (const auto& other : kControls) {
      // A label always meets itself, and the panel and the log are left out as the large areas of
      // the window, so what remains are the controls a label could run into.
      if (other.id == sized.id || other.id == TControlId::pnlTop ||
          other.id == TControlId::mmoLog) {
        continue;
      }
      EXPECT_FALSE(Overlap(text, RectInParent(program.Control(other.id))))
          << sized.name << " meets " << other.name;
    }
  }
}

// The program file's manifest asks for per-monitor (v2) awareness, and for system awareness
// where that is not known.
TEST(WindowManifest, AsksForPerMonitorV2WithASystemAwareFallBack) {
  std::ifstream file(std::filesystem::path(Wide(ProgramPath(ZF_WINDOW_MANIFEST))));
  ASSERT_TRUE(file) << ZF_WINDOW_MANIFEST;
  std::stringstream text;
  text << file.rdbuf();
  const std::string manifest = text.str();
  // A plain text search, so spacing and quotes must match exactly. The closing tag is left out of
  // the pattern so that further values may follow PerMonitorV2 in the list.
  EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">PerMonitorV2"),
            std::string::npos);
  EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/"
                          "WindowsSettings\">true</dpiAware>"),
            std::string::npos);
}

}  // namespace
}  // namespace zelkora::testing
