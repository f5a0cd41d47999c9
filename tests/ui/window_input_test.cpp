// What the user's keys and clicks do in the window outside a flash run.

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QSignalSpy>
#include <QUrl>

#include "window_fixture.h"

namespace zelkora::testing {
namespace {

TEST_F(WindowTest, TabWalksTheInputsInTheirOrderAndOnToTheLog) {
  const char* const kRing[] = {"edTargetTcpIp", "edTargetPort", "edPortLocal", "cbxPortLocalRandom",
                               "btnFlash",      "cbxVerbose",   "mmoLog",      "edFilename"};
  ASSERT_EQ(QApplication::focusWidget(), Edit("edFilename"));
  for (const char* next : kRing) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
  }
  EXPECT_EQ(LogText(), "\r\n") << "Tab in the log moves on instead of typing";
}

TEST_F(WindowTest, EnterInAnInputStartsNoFlashRun) {
  QSignalSpy clicks(FlashButton(), &QPushButton::clicked);
  for (QLineEdit* edit :
       {Edit("edFilename"), Edit("edTargetTcpIp"), Edit("edTargetPort"), Edit("edPortLocal")}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    edit->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
      QTest::keyClick(edit, key);
  }
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_EQ(LogText(), "\r\n");
}

struct MenuRow {
  const char* how;
  QContextMenuEvent::Reason reason;
};

TEST_F(WindowTest, ContextMenuOfTheLogIsThePopupWithItsTwoItems) {
  for (const MenuRow row : {MenuRow{"right click", QContextMenuEvent::Mouse},
                            MenuRow{"menu key", QContextMenuEvent::Keyboard}}) {
    SCOPED_TRACE(row.how);
    QWidget* viewport = Memo()->viewport();
    const QPoint at(20, 20);
    QContextMenuEvent event(row.reason, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(event.isAccepted());
    ASSERT_EQ(QApplication::activePopupWidget(), Find<QMenu>("ppm"))
        << "the standard menu is replaced";
    QStringList items;
    for (QAction* action : Find<QMenu>("ppm")->actions())
      items << action->text();
    EXPECT_EQ(items, (QStringList{"Copy to clipboard", "Clear"}));
    Find<QMenu>("ppm")->close();
  }
}

// Stands for the system's web browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened << url; }
};

TEST_F(WindowTest, ClickOnTheWebAddressOpensItAndLogsNothing) {
  UrlCatcher browser;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "Open");
  QTest::mouseClick(Find<QLabel>("lbWww"), Qt::LeftButton);
  QTest::mouseClick(Find<QLabel>("lbWww"), Qt::RightButton);  // only the left button clicks
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

  ASSERT_EQ(browser.opened.size(), 1);
  const QUrl url = browser.opened.front();
  EXPECT_EQ(url, QUrl(QString::fromLatin1(kMakerAddress)));
  EXPECT_EQ(url.scheme(), "http");
  EXPECT_EQ(url.host(), Find<QLabel>("lbWww")->text())
      << "the label shows the address without scheme";
  EXPECT_EQ(LogText(), "\r\n");
}

}  // namespace
}  // namespace zelkora::testing

#include "window_input_test.moc"
