/*
 * Carries the program from start-up to its exit code. RunProgram starts the socket layer, builds
 * and shows the main window and enters the event loop; a failure on the way is reported, turned
 * into the exit code and skips the loop. Both ways end in the same release step.
 */
#include "ui/program.h"

#include <QIcon>
#include <QString>
#include <memory>
#include <utility>

#include "ui/tfm_main_flash.h"
#include "ui/toolkit_start.h"

namespace zelkora {

namespace {

// The program's icon in every size the desktop entry installs.
QIcon ApplicationIcon() {
  QIcon icon;
  for (int side : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/ui/icons/zelkora-flash-%1.png").arg(side), QSize(side, side));
  }
  return icon;
}

}  // namespace

TToolkitArguments::TToolkitArguments(char* program_name) {
  static char fallback_name[] = "zelkora-flash";
  values_.push_back(program_name != nullptr ? program_name : fallback_name);
  // Counted before the closing null is added: the count is 1 while the array holds two entries, as
  // for argv.
  count_ = static_cast<int>(values_.size());
  values_.push_back(nullptr);
}

int RunProgram(TApplication& app, const TProgramSteps& steps, TBoardBrowse browse) {
  std::unique_ptr<TfmMainFlash> fmMainFlash;
  TSocketLayerHold socket_layer(steps);
  // The window goes first, because destroying it joins a run that may still be going on.
  auto release = [&] {
    fmMainFlash.reset();
    socket_layer.End();
  };
  app.SetReleaseAtEnd(release);

  int exit_code = 0;
  bool started = false;
  try {
    socket_layer.Start();
    QGuiApplication::setDesktopFileName(QStringLiteral("example.zelkora.Flash"));
    app.setWindowIcon(ApplicationIcon());
    // The window is built from its stored layout, compiled into the program.
    fmMainFlash = std::make_unique<TfmMainFlash>(std::move(browse));
    fmMainFlash->show();
    started = true;
  } catch (...) {
    exit_code = StartupFailureExitCode(app.ErrorReport().Report(std::current_exception()));
  }
  if (started) exit_code = app.exec();

  // The release step refers to locals of this function, so the application must let go of it
  // before they end.
  app.SetReleaseAtEnd(nullptr);
  release();
  return exit_code;
}

}  // namespace zelkora
