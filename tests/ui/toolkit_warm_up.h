#pragma once

#include <QClipboard>
#include <QDBusConnection>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QTest>
#include <thread>
#include <vector>

#include "ui/tfm_main_flash.h"

namespace zelkora::testing {

// The toolkit opens files and starts painting and bus threads (each holding a descriptor) on first
// use, and keeps them. Bringing them all up before the suite starts keeps them out of the
// suite's descriptor count: large fills from several threads at once queue more work than
// the painting pool has threads, so it grows to its limit here and not during a test.
inline void WarmUpToolkit() {
  {
    TfmMainFlash window;
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    (void)window.grab();
    // The file dialog looks up file types in the shared type database, which stays open.
    (void)QMimeDatabase().mimeTypeForFile(QStringLiteral("image.bin"));
    QFileDialog dialog(&window);
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
  }
  std::vector<std::thread> painters;
  for (int i = 0; i < 4; ++i) {
    painters.emplace_back([] {
      QImage large(2000, 3000, QImage::Format_ARGB32_Premultiplied);
      for (int round = 0; round < 3; ++round) {
        QPainter painter(&large);
        painter.fillRect(large.rect(), QColor(0, 0, 128, 100 + round));
      }
    });
  }
  for (std::thread& t : painters)
    t.join();
  QGuiApplication::clipboard()->setText(QString());
  // The session bus's connection, or the attempt at one, and the thread that serves it stay
  // for the program's life.
  (void)QDBusConnection::sessionBus().isConnected();
}

}  // namespace zelkora::testing
