// Where the window opens: wholly on its screen's available area, at its stored place when it
// fits there.

#include <QScreen>
#include <QWindow>

#include "window_fixture.h"

namespace zelkora::testing {
namespace {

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
