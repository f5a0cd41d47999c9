#include "ui/toolkit_start.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelkora {

namespace {

QtMessageHandler previous_handler = nullptr;
std::string program_name = "zelkora-flash";

void StartHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    const QByteArray text = message.simplified().toLocal8Bit();
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), text.constData());
    std::fflush(stderr);
    std::_Exit(kStartupFailureExitCode);
  }
  if (previous_handler != nullptr) {
    previous_handler(type, context, message);
  } else {
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
  }
}

std::string BaseName(const char* path) {
  std::string name = path != nullptr ? path : "";
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name.empty() ? std::string("zelkora-flash") : name;
}

}  // namespace

TToolkitStartGuard::TToolkitStartGuard(const char* program_path) {
  program_name = BaseName(program_path);
  previous_handler = qInstallMessageHandler(StartHandler);
}

TToolkitStartGuard::~TToolkitStartGuard() {
  qInstallMessageHandler(previous_handler);
}

}  // namespace zelkora
