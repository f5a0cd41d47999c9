#include "ui/saved_inputs_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <string>

#include "frontend/saved_inputs_text.h"

namespace zelkora {

QString SavedInputsPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.config";
  return base + QStringLiteral("/zelkora/zelkora-flash.conf");
}

TSavedInputs LoadSavedInputs(const QString& path) {
  const TSavedInputs defaults;
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return defaults;
  // Never more than one byte past the largest: a larger file is not read, however large.
  const QByteArray text = file.read(static_cast<qint64>(kLargestSavedInputsText) + 1);
  if (text.size() > static_cast<qsizetype>(kLargestSavedInputsText)) return defaults;
  return SavedInputsFromText(std::string_view(text.constData(), text.size()), defaults);
}

bool SaveInputs(const QString& path, const TSavedInputs& inputs) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  // Written into a fresh file beside it, then renamed over it: a reader sees the old file or
  // the new one, and nothing of an older or damaged file is carried over.
  QTemporaryFile fresh(folder + QStringLiteral("/.zelkora-flash.conf.XXXXXX"));
  if (!fresh.open()) return false;
  const std::string text = SavedInputsText(inputs);
  const bool written = fresh.write(text.data(), static_cast<qint64>(text.size())) ==
                           static_cast<qint64>(text.size()) &&
                       fresh.flush();
  fresh.close();
  if (!written) return false;
  if (std::rename(QFile::encodeName(fresh.fileName()).constData(),
                  QFile::encodeName(path).constData()) != 0) {
    return false;
  }
  fresh.setAutoRemove(false);  // it is the settings file now
  return true;
}

}  // namespace zelkora
