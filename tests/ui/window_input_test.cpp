// What the user's keys and clicks do in the window outside a flash run.

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include "support/fd_leak_check.h"
#include "window_fixture.h"

namespace zelkora::testing {
namespace {

// The list starts with the stop after edFilename and ends with edFilename itself, so ten Tabs have
// to bring the focus back to where it began.
TEST_F(WindowTest, TabWalksTheInputsInTheirOrderAndOnToTheLog) {
  const char* const kRing[] = {
      "btnFilename", "edTargetTcpIp", "edTargetPort", "edPortLocal", "cbxPortLocalRandom",
      "btnFlash",    "cbxVerbose",    "cbxCompress",  "mmoLog",      "edFilename"};
  ASSERT_EQ(QApplication::focusWidget(), Edit("edFilename"));
  for (const char* next : kRing) {
    // The key goes to whichever widget has the focus now, so each step starts where the last one
    // ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
  }
  EXPECT_EQ(LogText(), "\r\n") << "Tab in the log moves on instead of typing";
}

TEST_F(WindowTest, EnterInAnInputStartsNoFlashRun) {
  // Counts the button's own signal, so a press that Enter passed on to it is noticed even if
  // nothing reached the log.
  QSignalSpy clicks(FlashButton(), &QPushButton::clicked);
  for (QLineEdit* edit : {Edit("edFilename"), AddressField()->lineEdit(), Edit("edTargetPort"),
                          Edit("edPortLocal")}) {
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
    // sendEvent returns only when the event is handled, so the menu has to open without a loop of
    // its own; otherwise the check of the active popup would not be reached while it is open.
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(event.isAccepted());
    ASSERT_EQ(QApplication::activePopupWidget(), Find<QMenu>("ppm"))
        << "the standard menu is replaced";
    QStringList items;
    for (QAction* action : Find<QMenu>("ppm")->actions())
      items << action->text();
    EXPECT_EQ(items, (QStringList{"Copy to clipboard", "Clear"}));
    // Without this the menu of the first row would still be the active popup in the second and
    // could satisfy its check.
    Find<QMenu>("ppm")->close();
  }
}

// Stands for the system's web browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  // Has to be a slot, because setUrlHandler takes the method by name and Qt calls it through the
  // meta-object.
  void Open(const QUrl& url) { opened << url; }
};

TEST_F(WindowTest, ClickOnTheWebAddressOpensItAndLogsNothing) {
  UrlCatcher browser;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "Open");
  QTest::mouseClick(Find<QLabel>("lbWww"), Qt::LeftButton);
  QTest::mouseClick(Find<QLabel>("lbWww"), Qt::RightButton);  // only the left button clicks
  // The handler is registered for the whole process and points at a local object, so it goes
  // before the first ASSERT, which may leave the test early.
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));

  ASSERT_EQ(browser.opened.size(), 1);
  const QUrl url = browser.opened.front();
  EXPECT_EQ(url, QUrl(QString::fromLatin1(kMakerAddress)));
  EXPECT_EQ(url.scheme(), "http");
  EXPECT_EQ(url.host(), Find<QLabel>("lbWww")->text())
      << "the label shows the address without scheme";
  EXPECT_EQ(LogText(), "\r\n");
}

struct DropRow {
  const char* name;
  const char* target;  // where the file is let go of
};

TEST_F(WindowTest, FileDroppedOnTheWindowFillsFilename) {
  const DropRow rows[] = {
      {"on the panel", "pnlTop"},
      {"on the Filename field", "edFilename"},
      {"on the log", "mmoLog"},
  };
  for (const DropRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The path differs from row to row, as in /tmp/drop mmoLog/image.bin, so a name left in the
    // field by the row before cannot pass for this one's.
    const QString file = QStringLiteral("/tmp/drop %1/image.bin").arg(QLatin1String(row.target));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    data.setText(QUrl::fromLocalFile(file).toString());  // file managers send both
    QWidget* target = Find<QWidget>(row.target);
    // A scroll area such as the log gets its drag events on its viewport; the panel and the field
    // take them directly.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) target = area->viewport();
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(Edit("edFilename")->text().toStdString(), file.toStdString());
  }
  EXPECT_EQ(LogText(), "\r\n") << "nothing lands in the log";
}

TEST_F(WindowTest, ChooseButtonOffersFirmwareImagesAndPutsThePickedFileIntoFilename) {
  const TempDir dir;
  const std::string image = dir.WriteFile("picked.bin", "\xE9");
  QStringList filters;
  QTimer chooser;
  chooser.setInterval(5);
  // The click further down does not return while the modal dialog is open, so this timer works
  // from inside the dialog's event loop: it looks every 5 ms, does nothing until a file dialog is
  // visible, then stops itself and answers the dialog once.
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    chooser.stop();
    filters = dialog->nameFilters();
    dialog->selectFile(QString::fromStdString(image));
    // accept is protected in QFileDialog, so it is called by name.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  chooser.start();
  // Taken before the click, so that what the dialog opens counts as extra until it is closed
  // again.
  const int descriptors = OpenDescriptorCount();
  QTest::mouseClick(Find<QPushButton>("btnFilename"), Qt::LeftButton);
  // The dialog's folder watcher ends on a thread of its own, a little after the dialog.
  EXPECT_TRUE(QTest::qWaitFor([&] { return OpenDescriptorCount() <= descriptors; }, 5000))
      << "the dialog left descriptors open";
  EXPECT_EQ(filters, (QStringList{"Firmware images (*.bin *.bin.gz)", "All files (*)"}));
  EXPECT_EQ(Edit("edFilename")->text().toStdString(), image);
}

}  // namespace
}  // namespace zelkora::testing

#include "window_input_test.moc"
