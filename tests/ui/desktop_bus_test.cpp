// What the desktop hears of the window's runs on a session bus of the test's own: the run's
// progress and a wish for attention on the program's launcher entry, and one notification of
// how a run ended while the window was not in front; none while it is.

#include <QVariant>
#include <QWidget>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "bus_listener.h"
#include "flash_fixture.h"
#include "ui/board_list.h"

// A property's value as a failure shows it.
void PrintTo(const QVariant& value, std::ostream* out) {
  *out << value.typeName() << " " << value.toString().toStdString();
}

namespace zelkora::testing {
namespace {

const QString kAppUri = QStringLiteral("application://example.zelkora.Flash.desktop");

class DesktopBusTest : public WindowDeviceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener_.Listening()) << "run under dbus-run-session";
    Open(std::make_unique<TfmMainFlash>([this](const TCancelToken&) {
      const std::lock_guard lock(mutex_);
      return listed_;
    }));
  }

  // Puts the board into the list and picks it, as the user would.
  void PickBoard(const TBoardChoice& board) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !W().Boards().Browsing(); }, 5000));
    {
      const std::lock_guard lock(mutex_);
      listed_ = {board};
    }
    W().Boards().Browse();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !W().Boards().Browsing(); }, 5000));
    emit AddressField()->activated(0);
    ASSERT_EQ(AddressField()->currentText().toStdString(), board.address);
  }

  // Another window in front of the window.
  void PutAnotherInFront() {
    other_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other_));
    QApplication::setActiveWindow(&other_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !W().isActiveWindow(); }, 5000));
  }

  // Runs, and waits until the desktop has heard the run's end on the launcher entry, which
  // comes last of what the run tells it; returns the updates heard for that run.
  std::vector<HeardUpdate> Run(TFlashResult expected) {
    const std::size_t from = listener_.updates.size();
    EXPECT_EQ(ClickFlash(), expected) << LogText().toStdString();
    auto ended = [&] {
      for (std::size_t i = from; i < listener_.updates.size(); ++i)
        if (listener_.updates[i].properties.value(QStringLiteral("progress-visible")) == false)
          return true;
      return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(ended, 10000)) << "the run's end was not heard";
    return {listener_.updates.begin() + static_cast<std::ptrdiff_t>(from), listener_.updates.end()};
  }

  BusListener listener_;
  QWidget other_;
  std::mutex mutex_;
  std::vector<TBoardChoice> listed_;
};

// The progress a run showed on its launcher entry: shown at 0 at the click, rising to the
// end of the transfer, then taken away.
void ExpectProgressShownThenTakenAway(const std::vector<HeardUpdate>& run, double last) {
  ASSERT_FALSE(run.empty());
  EXPECT_EQ(run.front().properties.value(QStringLiteral("progress-visible")), true);
  EXPECT_EQ(run.front().properties.value(QStringLiteral("progress")), 0.0);
  double before = 0.0;
  int taken_away_at = -1;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const QVariantMap& p = run[i].properties;
    EXPECT_EQ(run[i].app_uri, kAppUri);
    if (p.contains(QStringLiteral("progress"))) {
      const double progress = p.value(QStringLiteral("progress")).toDouble();
      EXPECT_GE(progress, before);
      EXPECT_LE(progress, 1.0);
      before = progress;
    }
    if (p.value(QStringLiteral("progress-visible")) == false) taken_away_at = static_cast<int>(i);
  }
  EXPECT_EQ(before, last);
  EXPECT_NE(taken_away_at, -1);
}

bool AskedForAttention(const std::vector<HeardUpdate>& run) {
  for (const HeardUpdate& update : run)
    if (update.properties.value(QStringLiteral("urgent")) == true) return true;
  return false;
}

TEST_F(DesktopBusTest, RunEndedUnseenIsToldOnceAndAsksForAttentionARunInFrontIsNot) {
  const std::string image = dir_.WriteFile("image.bin", ImageBytes(30000));
  Inputs(image, 1);
  PickBoard({"esp8266-garage", "127.0.0.1", StartDevice().UdpPort(), false});

  const std::vector<HeardUpdate> in_front = Run(TFlashResult::Updated);
  ExpectProgressShownThenTakenAway(in_front, 1.0);
  EXPECT_FALSE(AskedForAttention(in_front));

  PutAnotherInFront();
  const std::vector<HeardUpdate> unseen = Run(TFlashResult::Updated);
  ExpectProgressShownThenTakenAway(unseen, 1.0);
  EXPECT_TRUE(AskedForAttention(unseen));
  // What the window sends reaches the desktop in its order: a notice of the first run would
  // have come before the second one's updates.
  ASSERT_EQ(listener_.notifications.size(), 1u);
  const HeardNotification& told = listener_.notifications.front();
  EXPECT_GT(told.order, unseen.front().order) << "the run in front was told";
  EXPECT_EQ(told.summary.toStdString(), "Updated esp8266-garage (127.0.0.1)");
  EXPECT_EQ(told.app_name, "Zelkora ESP8266 Flash");
  EXPECT_EQ(told.app_icon, "example.zelkora.Flash");
  EXPECT_EQ(told.hints.value(QStringLiteral("desktop-entry")), "example.zelkora.Flash");

  // Coming to the front ends the wish for attention.
  const std::size_t heard = listener_.updates.size();
  QApplication::setActiveWindow(&W());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return listener_.updates.size() > heard &&
               listener_.updates.back().properties.value(QStringLiteral("urgent")) == false;
      },
      10000));
  EXPECT_EQ(listener_.notifications.size(), 1u);
}

struct UnseenRow {
  const char* name;
  bool pick;   // the board picked from the list, else its address typed
  bool image;  // else a file that does not exist
  TFlashResult result;
  const char* told;
};

// The notice says how each run ended: the board updated, named as the window names it, or
// the run's last line.
TEST_F(DesktopBusTest, NoticeOfARunEndedUnseenSaysHowItEnded) {
  const UnseenRow rows[] = {
      {"typed address", false, true, TFlashResult::Updated, "Updated 127.0.0.1"},
      {"picked board", true, true, TFlashResult::Updated, "Updated esp8266-kitchen (127.0.0.1)"},
      {"missing image", false, false, TFlashResult::Failed, "File does not exist"},
  };
  const std::string image = dir_.WriteFile("image.bin", ImageBytes(3000));
  PutAnotherInFront();
  for (const UnseenRow& row : rows) {
    SCOPED_TRACE(row.name);
    Inputs(row.image ? image : dir_.PathOf("missing.bin"), StartDevice().UdpPort());
    if (row.pick) PickBoard({"esp8266-kitchen", "127.0.0.1", device_->UdpPort(), false});
    const std::size_t told = listener_.notifications.size();
    EXPECT_TRUE(AskedForAttention(Run(row.result)));
    ASSERT_EQ(listener_.notifications.size(), told + 1);
    EXPECT_EQ(listener_.notifications.back().summary.toStdString(), row.told);
  }
}

}  // namespace
}  // namespace zelkora::testing
