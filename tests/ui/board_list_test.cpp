// The address field's list of boards, from a browse the test stands in for: filled without
// the window waiting for it, browsed again when the list opens, and picking a board fills the
// address and the port.

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "ui/board_list.h"
#include "window_fixture.h"

namespace zelkora::testing {
namespace {

const std::vector<TBoardChoice> kBoards = {
    {"esp8266-1a2b3c", "10.0.0.7", 8266, false},
    {"esp8266-garage", "10.0.0.8", 3232, true},
};

// A name from the network with control bytes in it, long enough to be wider than the field.
const std::vector<TBoardChoice> kOddBoards = {
    {"esp\tkitchen\x1b[31m\x7f\xc2\x85-ceiling-light-left-strip-controller", "10.0.0.9", 8266,
     true},
    {"esp-a", "10.0.0.10", 8266, false},
};

class BoardListTest : public WindowTest {
 protected:
  void SetUp() override { OpenOn(kBoards); }
  void OpenOn(const std::vector<TBoardChoice>& boards) {
    Open(std::make_unique<TfmMainFlash>([this, boards](const TCancelToken&) {
      ++browses_;
      return boards;
    }));
  }
  // Opens the list and checks that every line is shown whole.
  void ExpectEveryLineWhole() {
    QComboBox* address = AddressField();
    address->showPopup();
    QAbstractItemView* list = address->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    for (int row = 0; row < address->count(); ++row) {
      const QString text = address->itemText(row);
      EXPECT_GE(list->visualRect(list->model()->index(row, 0)).width(),
                list->fontMetrics().horizontalAdvance(text))
          << text.toStdString();
      EXPECT_LE(list->visualRect(list->model()->index(row, 0)).right(), list->viewport()->width())
          << text.toStdString();
    }
    address->hidePopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !W().Boards().Browsing(); }, 5000));
  }
  std::atomic<int> browses_{0};
};

TEST_F(BoardListTest, ListShowsTheBoardsFoundAndPickingOneFillsAddressAndPort) {
  QComboBox* address = AddressField();
  ASSERT_TRUE(QTest::qWaitFor([&] { return address->count() == 2; }, 5000));
  EXPECT_EQ(browses_, 1) << "a browse starts with the window";
  EXPECT_EQ(address->itemText(0).toStdString(), BoardChoiceLabel(kBoards[0]));
  EXPECT_EQ(address->itemText(1).toStdString(), "esp8266-garage  10.0.0.8:3232 (password)");
  EXPECT_EQ(address->currentText().toStdString(), "192.168.1.123") << "the field keeps its text";

  address->showPopup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !W().Boards().Browsing(); }, 5000));
  EXPECT_EQ(browses_, 2) << "opening the list browses again";
  // The second board, picked with the keys.
  QAbstractItemView* list = address->view();
  list->setCurrentIndex(list->model()->index(1, 0));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(address->currentText().toStdString(), "10.0.0.8");
  EXPECT_EQ(Edit("edTargetPort")->text().toStdString(), "3232");

  // Typing still works as in a plain input, and a refill leaves the typed text alone.
  address->lineEdit()->selectAll();
  QTest::keyClicks(address->lineEdit(), QStringLiteral("esp.local"));
  EXPECT_EQ(address->currentText().toStdString(), "esp.local");
  W().Boards().Browse();
  ASSERT_TRUE(QTest::qWaitFor([&] { return browses_ == 3 && !W().Boards().Browsing(); }, 5000));
  QTest::qWait(20);
  EXPECT_EQ(address->currentText().toStdString(), "esp.local");
  EXPECT_EQ(W().Request().device_address, "esp.local");
}

// Wider than the field, every line is shown whole: two boards differ only in their name's end.
TEST_F(BoardListTest, OpenListShowsEveryLineWhole) {
  ASSERT_TRUE(QTest::qWaitFor([&] { return AddressField()->count() == 2; }, 5000));
  ExpectEveryLineWhole();
}

// Control bytes in a name reach the list as \xNN, as the command line lists them, never raw
// (a tab is not widened either); the long line is still shown whole.
TEST_F(BoardListTest, ANameWithControlBytesIsShownEscaped) {
  OpenOn(kOddBoards);
  QComboBox* address = AddressField();
  ASSERT_TRUE(QTest::qWaitFor([&] { return address->count() == 2; }, 5000));
  EXPECT_EQ(address->itemText(0).toStdString(),
            "esp\\tkitchen\\x1b[31m\\x7f\\xc2\\x85-ceiling-light-left-strip-controller  "
            "10.0.0.9:8266 (password)");
  ExpectEveryLineWhole();
  // Picking it gives the board's own address.
  address->setCurrentIndex(0);
  emit address->activated(0);
  EXPECT_EQ(address->currentText().toStdString(), "10.0.0.9");
}

TEST(BoardListBrowse, WindowNeverWaitsForABrowseAndClosingEndsIt) {
  const ConfigHome config;
  std::atomic<bool> browsing{false};
  auto slow_browse = [&](const TCancelToken& cancel) {
    browsing = true;
    const auto start = std::chrono::steady_clock::now();
    while (!cancel.Cancelled() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return kBoards;
  };
  QElapsedTimer clock;
  clock.start();
  auto window = std::make_unique<TfmMainFlash>(slow_browse);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return browsing.load(); }, 5000));
  EXPECT_LT(clock.elapsed(), 5000) << "the window opened while the browse went on";
  QTest::qWait(50);
  EXPECT_EQ(Find<QComboBox>(*window, "edTargetTcpIp")->count(), 0);

  clock.restart();
  window.reset();
  EXPECT_LT(clock.elapsed(), 5000) << "closing ended the browse instead of waiting it out";
}

}  // namespace
}  // namespace zelkora::testing
