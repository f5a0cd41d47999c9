// The window as its stored layout describes it: every control, the window itself, and what a
// resize does to them.

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace zelkora::testing {
namespace {

// A control of the table: by its object name; a label by the control it labels; the one label
// that labels nothing by its text.
struct ControlRow {
  const char* name;
  const char* label_of;
  const char* kind;  // class the control must be or derive from
  const char* parent;
  QRect geometry;    // as stored; a label or check box takes the size of its text
  const char* text;  // nullptr: the control has no text
  std::optional<bool> checked;
  const char* hint = "";
};

const ControlRow kControls[] = {
    {"pnlTop", nullptr, "QFrame", "fmMainFlash", {0, 0, 600, 192}, nullptr, {}},
    {"mmoLog", nullptr, "QPlainTextEdit", "fmMainFlash", {0, 192, 600, 208}, nullptr, {}},
    {nullptr, "edFilename", "QLabel", "pnlTop", {12, 10, 48, 15}, "Filename", {}},
    {"edFilename", nullptr, "QLineEdit", "pnlTop", {107, 8, 251, 23}, "firmware.bin", {}},
    {"btnFilename",
     nullptr,
     "QPushButton",
     "pnlTop",
     {361, 8, 23, 23},
     "\u2026",
     {},
     "Choose the image file"},
    {nullptr, "edTargetTcpIp", "QLabel", "pnlTop", {12, 38, 89, 15}, "ESP8266 TcpIp @", {}},
    {"edTargetTcpIp", nullptr, "QComboBox", "pnlTop", {107, 36, 127, 23}, "192.168.1.123", {}},
    {nullptr, "edTargetPort", "QLabel", "pnlTop", {240, 38, 22, 15}, "Port", {}},
    {"edTargetPort", nullptr, "QLineEdit", "pnlTop", {271, 36, 41, 23}, "8266", {}},
    {nullptr, "edPortLocal", "QLabel", "pnlTop", {12, 66, 53, 15}, "Local Port", {}},
    {"edPortLocal", nullptr, "QLineEdit", "pnlTop", {107, 64, 109, 23}, "", {}},
    {"cbxPortLocalRandom", nullptr, "QCheckBox", "pnlTop", {222, 66, 62, 19}, "random", true},
    {"btnFlash", nullptr, "QPushButton", "pnlTop", {8, 104, 191, 41}, "Flash", {}},
    {"cbxVerbose", nullptr, "QCheckBox", "pnlTop", {222, 115, 61, 19}, "verbose", false},
    {"cbxCompress", nullptr, "QCheckBox", "pnlTop", {292, 115, 72, 19}, "compress", false},
    {"pbr", nullptr, "QProgressBar", "pnlTop", {1, 173, 598, 18}, nullptr, {}},
    {"Image1", nullptr, "QLabel", "pnlTop", {392, 8, 170, 65}, nullptr, {}},
    {nullptr, "lbWww", "QLabel", "pnlTop", {392, 83, 21, 15}, "visit", {}},
    {"lbWww", nullptr, "QLabel", "pnlTop", {423, 83, 108, 15}, "www.zelkora.example", {}},
    {nullptr, nullptr, "QLabel", "pnlTop", {392, 101, 112, 15}, "Lindenfeld, Norway", {}},
};

QWidget* Locate(const QWidget& window, const ControlRow& row) {
  if (row.name != nullptr) return Find<QWidget>(window, row.name);
  if (row.label_of != nullptr) return LabelOf(window, row.label_of);
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->text() == QLatin1String(row.text) && label->buddy() == nullptr) return label;
  throw std::runtime_error(std::string("no label ") + row.text);
}

std::string What(const ControlRow& row) {
  if (row.name != nullptr) return row.name;
  return std::string("label \"") + row.text + "\"";
}

// Labels and check boxes size themselves to their text: the stored sizes are another font's.
bool SizesItself(const ControlRow& row) {
  const QByteArray kind(row.kind);
  return (kind == "QLabel" && row.text != nullptr) || kind == "QCheckBox";
}

// The controls of the top panel that keep a place of their own (the bar is docked).
bool HandPlaced(const ControlRow& row) {
  return QByteArray(row.parent) == "pnlTop" && QByteArray(row.kind) != "QProgressBar";
}

TEST_F(WindowTest, EveryControlHasItsStoredKindPlaceTextAndState) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(What(row));
    QWidget* control = Locate(W(), row);
    EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), row.parent);
    if (SizesItself(row)) {
      EXPECT_EQ(control->size(), control->sizeHint()) << "sizes itself to its text";
      EXPECT_GE(control->width(), control->fontMetrics().horizontalAdvance(row.text));
    } else {
      EXPECT_EQ(control->size(), row.geometry.size());
    }
    // Only room for a text moves a control, and only to the right (see below).
    EXPECT_EQ(control->y(), row.geometry.y());
    if (HandPlaced(row)) {
      EXPECT_GE(control->x(), row.geometry.x());
    } else {
      EXPECT_EQ(control->x(), row.geometry.x());
    }
    if (row.text != nullptr) {
      // The address field is typed into like an input; what it shows is its current text.
      const char* shown = control->inherits("QComboBox") ? "currentText" : "text";
      EXPECT_EQ(control->property(shown).toString(), QString::fromUtf8(row.text));
    }
    if (row.checked.has_value()) {
      EXPECT_EQ(control->property("checked").toBool(), *row.checked);
    }
    EXPECT_EQ(control->toolTip(), QString::fromUtf8(row.hint));
  }
}

// Two controls share a row when the middle of one lies within the height of the other.
bool SameRow(const QRect& a, const QRect& b) {
  auto within = [](int y, const QRect& r) { return y >= r.top() && y <= r.bottom(); };
  return within(a.center().y(), b) || within(b.center().y(), a);
}

struct FontRow {
  const char* name;
  int pixel_size;   // 0: the window as it opened, in the platform's default font
  bool all_stored;  // every text fits where it is stored
};

// The stored places are another font's. A text that would run under the control to its right
// moves that control, and with it everything from its column on; a font whose texts fit keeps
// every stored place.
TEST_F(WindowTest, NoControlCoversATextAndColumnsStayAligned) {
  const FontRow rows[] = {
      {"as opened", 0, false},
      {"small font", 8, true},
      {"large font", 20, false},
  };
  for (const FontRow& font_row : rows) {
    SCOPED_TRACE(font_row.name);
    if (font_row.pixel_size > 0) {
      QFont font = W().font();
      font.setPixelSize(font_row.pixel_size);
      W().setFont(font);
    }

    struct Placed {
      const ControlRow* row;
      QRect now;
    };
    std::vector<Placed> placed;
    for (const ControlRow& row : kControls)
      if (HandPlaced(row)) placed.push_back({&row, Locate(W(), row)->geometry()});
    for (const Placed& text : placed) {
      if (!SizesItself(*text.row)) continue;
      for (const Placed& other : placed) {
        const bool same_row = SameRow(text.now, other.now);
        if (!same_row || other.row->geometry.x() <= text.row->geometry.x()) continue;
        EXPECT_GT(other.now.left(), text.now.right())
            << What(*other.row) << " covers the text of " << What(*text.row);
      }
    }
    for (const Placed& a : placed) {
      for (const Placed& b : placed) {
        const int stored_a = a.row->geometry.x();
        const int stored_b = b.row->geometry.x();
        const int shift_a = a.now.x() - stored_a;
        const int shift_b = b.now.x() - stored_b;
        if (stored_a == stored_b) {
          EXPECT_EQ(a.now.x(), b.now.x()) << What(*a.row) << " and " << What(*b.row);
        } else if (stored_a < stored_b) {
          EXPECT_LE(shift_a, shift_b) << What(*a.row) << " moved further than " << What(*b.row);
        }
      }
      if (font_row.all_stored) {
        EXPECT_EQ(a.now.x(), a.row->geometry.x()) << What(*a.row);
      }
    }
  }
}

TEST_F(WindowTest, WindowHasItsCaptionSizeAndWhiteBackground) {
  EXPECT_EQ(W().objectName(), "fmMainFlash");
  EXPECT_EQ(W().windowTitle(), "Zelkora ESP8266 Flash");
  EXPECT_EQ(W().size(), QSize(600, 400));
  const Qt::WindowFlags flags = W().windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Window));
  EXPECT_FALSE(flags.testFlag(Qt::Dialog));
  EXPECT_EQ(W().palette().color(QPalette::Window), QColor(Qt::white));

  // The panel and the labels paint nothing of their own: the window's white shows through.
  const QImage shot = W().grab().toImage();
  auto white_at = [&](QWidget* w, QPoint inside) {
    return QColor(shot.pixel(w->mapTo(&W(), inside))) == QColor(Qt::white);
  };
  EXPECT_TRUE(white_at(Find<QFrame>("pnlTop"), {300, 160}));
  for (QLabel* label : W().findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;  // the logo
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_TRUE(white_at(label, {0, label->height() - 1}));
  }
}

TEST_F(WindowTest, PanelHasARaisedOnePixelBevelAndTheBarIsDockedInsideIt) {
  EXPECT_EQ(Find<QFrame>("pnlTop")->frameShape(), QFrame::Panel);
  EXPECT_EQ(Find<QFrame>("pnlTop")->frameShadow(), QFrame::Raised);
  EXPECT_EQ(Find<QFrame>("pnlTop")->frameWidth(), 1);
  EXPECT_EQ(Bar()->minimum(), 0);
  EXPECT_EQ(Bar()->maximum(), 100);
  EXPECT_EQ(Bar()->value(), 0);
  EXPECT_FALSE(Bar()->isTextVisible()) << "no percentage on the bar";
}

TEST_F(WindowTest, WebAddressIsBoldNavyWithAHandPointer) {
  QLabel* www = Find<QLabel>("lbWww");
  EXPECT_TRUE(www->font().bold());
  EXPECT_EQ(www->font().family(), LabelOf("edFilename")->font().family()) << "the default face";
  EXPECT_EQ(www->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(www->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(LabelOf("lbWww")->font().bold());
}

TEST_F(WindowTest, LogoIsAn8BitBitmapShownAtItsNaturalSize) {
  const QImage stored(QStringLiteral(":/ui/logo.bmp"));
  ASSERT_FALSE(stored.isNull());
  EXPECT_EQ(stored.size(), QSize(170, 65));
  EXPECT_EQ(stored.format(), QImage::Format_Indexed8);
  EXPECT_EQ(stored.colorCount(), 256);

  const QPixmap shown = Find<QLabel>("Image1")->pixmap();
  EXPECT_EQ(shown.size(), QSize(170, 65));
  EXPECT_EQ(Find<QLabel>("Image1")->size(), shown.size());
  EXPECT_FALSE(Find<QLabel>("Image1")->hasScaledContents());
}

TEST_F(WindowTest, LogViewIsAFramelessFixedPitchWrappingEditableMemo) {
  auto* memo = Memo();
  // The stored face where it is installed and of fixed pitch, else the system's fixed face.
  const QStringList faces = {"Courier",
                             QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
  EXPECT_TRUE(faces.contains(memo->font().family())) << memo->font().family().toStdString();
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
  EXPECT_EQ(QApplication::focusWidget(), Edit("edFilename"));
  EXPECT_FALSE(FlashButton()->isDefault());
  EXPECT_FALSE(FlashButton()->autoDefault());
  EXPECT_TRUE(FlashButton()->isEnabled());
  EXPECT_EQ(Find<QMenu>("ppm")->actions(),
            (QList<QAction*>{Action("mniCopy"), Action("mniClear")}));
  EXPECT_EQ(Action("mniCopy")->text(), "Copy to clipboard");
  EXPECT_EQ(Action("mniClear")->text(), "Clear");
}

struct ResizeRow {
  QSize size;
};

TEST_F(WindowTest, ResizeKeepsThePanelHeightStretchesTheBarAndGivesTheRestToTheLog) {
  const QRect filename = Edit("edFilename")->geometry();
  const QRect logo = Find<QLabel>("Image1")->geometry();
  const QRect button = FlashButton()->geometry();
  for (const ResizeRow row :
       {ResizeRow{{900, 640}}, ResizeRow{{450, 300}}, ResizeRow{{600, 400}}}) {
    SCOPED_TRACE(
        QStringLiteral("%1x%2").arg(row.size.width()).arg(row.size.height()).toStdString());
    W().resize(row.size);
    QApplication::sendPostedEvents();
    const int width = row.size.width();
    EXPECT_EQ(Find<QFrame>("pnlTop")->geometry(), QRect(0, 0, width, 192));
    EXPECT_EQ(Bar()->geometry(), QRect(1, 173, width - 2, 18));
    EXPECT_EQ(Memo()->geometry(), QRect(0, 192, width, row.size.height() - 192));
    EXPECT_EQ(Edit("edFilename")->geometry(), filename);
    EXPECT_EQ(Find<QLabel>("Image1")->geometry(), logo);
    EXPECT_EQ(FlashButton()->geometry(), button);
  }
}

}  // namespace
}  // namespace zelkora::testing
