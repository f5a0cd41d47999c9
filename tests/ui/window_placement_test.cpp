// Where the window opens: wholly on its screen's available area, at its stored place when it
// fits there.

#include <QScreen>
#include <QWindow>

#include "ui/screen_fit.h"
#include "window_fixture.h"

namespace zelkora::testing {
namespace {

struct FitRow {
  const char* name;
  QRect wanted;
  QRect available;
  QRect placed;
};

TEST(ScreenFit, KeepsAFrameThatFitsAndMovesOneThatDoesNotJustEnough) {
  const QSize frame(604, 430);
  const FitRow rows[] = {
      {"fits: stays", {{593, 200}, frame}, {0, 0, 1280, 720}, {{593, 200}, frame}},
      {"fits exactly at the corner", {{676, 290}, frame}, {0, 0, 1280, 720}, {{676, 290}, frame}},
      {"narrow screen: moved left", {{593, 200}, frame}, {0, 0, 1024, 768}, {{420, 200}, frame}},
      {"low screen: moved up", {{593, 200}, frame}, {0, 0, 1280, 600}, {{593, 170}, frame}},
      {"both", {{593, 200}, frame}, {0, 0, 800, 600}, {{196, 170}, frame}},
      {"a panel above the work area", {{593, 10}, frame}, {0, 32, 1280, 688}, {{593, 32}, frame}},
      {"a panel left of the work area", {{20, 200}, frame}, {64, 0, 1216, 720}, {{64, 200}, frame}},
      {"the screen left of the primary one",
       {{593, 200}, frame},
       {-1280, 0, 1280, 1024},
       {{-604, 200}, frame}},
      {"larger than the area: cut to it", {{593, 200}, frame}, {0, 0, 500, 300}, {0, 0, 500, 300}},
      {"wider than the area only", {{593, 200}, frame}, {0, 0, 500, 900}, {0, 200, 500, 430}},
      {"nothing known of the screen", {{593, 200}, frame}, {}, {{593, 200}, frame}},
  };
  for (const FitRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FitOnScreen(row.wanted, row.available), row.placed);
  }
}

using WindowPlacement = WindowTest;

const QPoint kStoredPosition(593, 200);
const QSize kStoredSize(600, 400);

TEST_F(WindowPlacement, WindowOpensWhollyOnItsScreenAndAtItsStoredPlaceWhenThatFits) {
  const QRect available = W().screen()->availableGeometry();
  const QMargins frame = W().windowHandle()->frameMargins();
  const QRect stored_frame(kStoredPosition, kStoredSize.grownBy(frame));
  SCOPED_TRACE(QStringLiteral("available %1,%2 %3x%4")
                   .arg(available.x())
                   .arg(available.y())
                   .arg(available.width())
                   .arg(available.height())
                   .toStdString());

  EXPECT_TRUE(available.contains(W().frameGeometry()));
  if (available.contains(stored_frame)) {
    EXPECT_EQ(W().pos(), kStoredPosition);
    EXPECT_EQ(W().size(), kStoredSize);
  } else {
    // Moved, not cut: the stored size fits either screen the suite runs on.
    EXPECT_NE(W().pos(), kStoredPosition);
    EXPECT_EQ(W().size(), kStoredSize);
  }
}

}  // namespace
}  // namespace zelkora::testing
