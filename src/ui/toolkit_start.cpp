/*
 * Puts a Qt message handler in place for as long as a guard object lives. A fatal message is
 * printed as one line and ends the process, and other messages go on to the earlier handler, which
 * the destructor reinstalls.
 */
#include "ui/toolkit_start.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/error_prompt.h"

namespace zelkora {

namespace {

QtMessageHandler previous_handler = nullptr;
std::string program_name = "zelkora-flash";

void StartHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    const QByteArray text = message.simplified().toLocal8Bit();
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), text.constData());
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers, so the flush has to come before it.
    std::_Exit(kStartupFailureExitCode);
  }
  if (previous_handler != nullptr) {
    previous_handler(type, context, message);
  } else {
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
  }
}

}  // namespace

TToolkitStartGuard::TToolkitStartGuard(const char* program_path) {
  const QString title =
      ApplicationTitleOf(QString::fromLocal8Bit(program_path != nullptr ? program_path : ""));
  // An empty title leaves the default name in place.
  if (!title.isEmpty()) program_name = title.toStdString();
  previous_handler = qInstallMessageHandler(StartHandler);
}

TToolkitStartGuard::~TToolkitStartGuard() {
  qInstallMessageHandler(previous_handler);
}

}  // namespace zelkora
