// The window as its stored layout describes it: every control, the window itself, and what a
// resize does to them.

#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <optional>

#include "window_fixture.h"

namespace zelkora::testing {
namespace {

struct ControlRow {
  const char* name;
  const char* kind;  // class the control must be or derive from
  const char* parent;
  QRect geometry;    // for a label or check box only the position (see SizesItself)
  const char* text;  // nullptr: the control has no text
  std::optional<bool> checked;
};

const ControlRow kControls[] = {
    {"pnlTop", "QFrame", "fmMainFlash", {0, 0, 600, 192}, nullptr, {}},
    {"mmoLog", "QPlainTextEdit", "fmMainFlash", {0, 192, 600, 208}, nullptr, {}},
    {"lbFilename", "QLabel", "pnlTop", {12, 10, 48, 15}, "Filename", {}},
    {"edFilename", "QLineEdit", "pnlTop", {107, 8, 277, 23}, "firmware.bin", {}},
    {"lbFilename1", "QLabel", "pnlTop", {12, 38, 89, 15}, "ESP8266 TcpIp @", {}},
    {"edTargetTcpIp", "QLineEdit", "pnlTop", {107, 36, 109, 23}, "192.168.1.123", {}},
    {"lbFilename2", "QLabel", "pnlTop", {240, 38, 22, 15}, "Port", {}},
    {"edTargetPort", "QLineEdit", "pnlTop", {271, 36, 41, 23}, "8266", {}},
    {"lbPortLocal", "QLabel", "pnlTop", {12, 66, 53, 15}, "Local Port", {}},
    {"edPortLocal", "QLineEdit", "pnlTop", {107, 64, 109, 23}, "", {}},
    {"cbxPortLocalRandom", "QCheckBox", "pnlTop", {222, 66, 62, 19}, "random", true},
    {"btnFlash", "QPushButton", "pnlTop", {8, 104, 191, 41}, "Flash", {}},
    {"cbxVerbose", "QCheckBox", "pnlTop", {222, 115, 61, 19}, "verbose", false},
    {"pbr", "QProgressBar", "pnlTop", {1, 173, 598, 18}, nullptr, {}},
    {"Image1", "QLabel", "pnlTop", {392, 8, 170, 65}, nullptr, {}},
    {"lbFilename3", "QLabel", "pnlTop", {392, 83, 21, 15}, "visit", {}},
    {"lbWww", "QLabel", "pnlTop", {423, 83, 108, 15}, "www.zelkora.example", {}},
    {"lbFilename4", "QLabel", "pnlTop", {392, 101, 112, 15}, "Lindenfeld, Norway", {}},
};

// Labels and check boxes size themselves to their text: the stored sizes are another font's.
bool SizesItself(const ControlRow& row) {
  const QByteArray kind(row.kind);
  return (kind == "QLabel" && row.text != nullptr) || kind == "QCheckBox";
}

TEST_F(WindowTest, EveryControlHasItsStoredKindPlaceTextAndState) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* control = W().findChild<QWidget*>(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), row.parent);
    if (SizesItself(row)) {
      EXPECT_EQ(control->pos(), row.geometry.topLeft());
      EXPECT_EQ(control->size(), control->sizeHint()) << "sizes itself to its text";
      EXPECT_GE(control->width(), control->fontMetrics().horizontalAdvance(row.text));
    } else {
      EXPECT_EQ(control->geometry(), row.geometry);
    }
    if (row.text != nullptr) {
      EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(row.text));
    }
    if (row.checked.has_value()) {
      EXPECT_EQ(control->property("checked").toBool(), *row.checked);
    }
    EXPECT_TRUE(control->toolTip().isEmpty()) << "no control has a hint";
  }
}

TEST_F(WindowTest, WindowHasItsCaptionPlaceSizeAndWhiteBackground) {
  EXPECT_EQ(W().objectName(), "fmMainFlash");
  EXPECT_EQ(W().windowTitle(), "Zelkora ESP8266 Flash");
  EXPECT_EQ(W().size(), QSize(600, 400));
  EXPECT_EQ(W().pos(), QPoint(593, 200));
  const Qt::WindowFlags flags = W().windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Window));
  EXPECT_FALSE(flags.testFlag(Qt::Dialog));
  EXPECT_EQ(W().palette().color(QPalette::Window), QColor(Qt::white));

  // The panel and the labels paint nothing of their own: the window's white shows through.
  const QImage shot = W().grab().toImage();
  auto white_at = [&](QWidget* w, QPoint inside) {
    return QColor(shot.pixel(w->mapTo(&W(), inside))) == QColor(Qt::white);
  };
  EXPECT_TRUE(white_at(W().pnlTop, {300, 160}));
  for (QLabel* label : {W().lbFilename, W().lbFilename1, W().lbFilename3, W().lbFilename4}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_TRUE(white_at(label, {0, label->height() - 1}));
  }
}

TEST_F(WindowTest, PanelHasARaisedOnePixelBevelAndTheBarIsDockedInsideIt) {
  EXPECT_EQ(W().pnlTop->frameShape(), QFrame::Panel);
  EXPECT_EQ(W().pnlTop->frameShadow(), QFrame::Raised);
  EXPECT_EQ(W().pnlTop->frameWidth(), 1);
  EXPECT_EQ(W().pbr->minimum(), 0);
  EXPECT_EQ(W().pbr->maximum(), 100);
  EXPECT_EQ(W().pbr->value(), 0);
  EXPECT_FALSE(W().pbr->isTextVisible()) << "no percentage on the bar";
}

TEST_F(WindowTest, WebAddressIsBoldNavyWithAHandPointer) {
  QLabel* www = W().lbWww;
  EXPECT_TRUE(www->font().bold());
  EXPECT_EQ(www->font().family(), W().lbFilename->font().family()) << "the default face";
  EXPECT_EQ(www->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(www->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(W().lbFilename3->font().bold());
}

TEST_F(WindowTest, LogoIsAn8BitBitmapShownAtItsNaturalSize) {
  const QImage stored(QStringLiteral(":/ui/logo.bmp"));
  ASSERT_FALSE(stored.isNull());
  EXPECT_EQ(stored.size(), QSize(170, 65));
  EXPECT_EQ(stored.format(), QImage::Format_Indexed8);
  EXPECT_EQ(stored.colorCount(), 256);

  const QPixmap shown = W().Image1->pixmap();
  EXPECT_EQ(shown.size(), QSize(170, 65));
  EXPECT_EQ(W().Image1->size(), shown.size());
  EXPECT_FALSE(W().Image1->hasScaledContents());
}

TEST_F(WindowTest, LogViewIsAFramelessFixedPitchWrappingEditableMemo) {
  auto* memo = W().mmoLog;
  EXPECT_EQ(memo->font().family(), "Courier");
  EXPECT_EQ(memo->font().styleHint(), QFont::TypeWriter);
  EXPECT_TRUE(QFontInfo(memo->font()).fixedPitch())
      << QFontInfo(memo->font()).family().toStdString();
  EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_EQ(LogText(), "\r\n") << "one empty line";
}

TEST_F(WindowTest, InitialStateIsTheStoredOne) {
  EXPECT_EQ(QApplication::focusWidget(), W().edFilename);
  EXPECT_FALSE(W().btnFlash->isDefault());
  EXPECT_FALSE(W().btnFlash->autoDefault());
  EXPECT_TRUE(W().btnFlash->isEnabled());
  EXPECT_EQ(W().ppm->actions(), (QList<QAction*>{W().mniCopy, W().mniClear}));
  EXPECT_EQ(W().mniCopy->text(), "Copy to clipboard");
  EXPECT_EQ(W().mniClear->text(), "Clear");
}

struct ResizeRow {
  QSize size;
};

TEST_F(WindowTest, ResizeKeepsThePanelHeightStretchesTheBarAndGivesTheRestToTheLog) {
  const QRect filename = W().edFilename->geometry();
  const QRect logo = W().Image1->geometry();
  const QRect button = W().btnFlash->geometry();
  for (const ResizeRow row :
       {ResizeRow{{900, 640}}, ResizeRow{{450, 300}}, ResizeRow{{600, 400}}}) {
    SCOPED_TRACE(
        QStringLiteral("%1x%2").arg(row.size.width()).arg(row.size.height()).toStdString());
    W().resize(row.size);
    QApplication::sendPostedEvents();
    const int width = row.size.width();
    EXPECT_EQ(W().pnlTop->geometry(), QRect(0, 0, width, 192));
    EXPECT_EQ(W().pbr->geometry(), QRect(1, 173, width - 2, 18));
    EXPECT_EQ(W().mmoLog->geometry(), QRect(0, 192, width, row.size.height() - 192));
    EXPECT_EQ(W().edFilename->geometry(), filename);
    EXPECT_EQ(W().Image1->geometry(), logo);
    EXPECT_EQ(W().btnFlash->geometry(), button);
  }
}

}  // namespace
}  // namespace zelkora::testing
