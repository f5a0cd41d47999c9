#include "ui/saved_inputs_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <cstdio>

#include "frontend/saved_inputs_text.h"

namespace zelkora {

namespace {

const QString kGroup = QStringLiteral("inputs");

QString Text(const QSettings& settings, const char* key, const std::string& fallback) {
  const QVariant value = settings.value(QString::fromLatin1(key));
  if (!value.isValid() || value.typeId() != QMetaType::QString)
    return QString::fromStdString(fallback);
  return value.toString();
}

bool Switch(const QSettings& settings, const char* key, bool fallback) {
  const QString value = settings.value(QString::fromLatin1(key)).toString();
  if (value == QLatin1String("true")) return true;
  if (value == QLatin1String("false")) return false;
  return fallback;
}

}  // namespace

QString SavedInputsPath() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.config";
  return base + QStringLiteral("/zelkora/zelkora-flash.conf");
}

TSavedInputs LoadSavedInputs(const QString& path) {
  const TSavedInputs defaults;
  // The same bound as the Win32 window's: a larger file is no file of ours.
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > static_cast<qint64>(kLargestSavedInputsText)) return defaults;
  QSettings settings(path, QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return defaults;
  settings.beginGroup(kGroup);
  TSavedInputs inputs;
  inputs.image_file = Text(settings, "file", defaults.image_file).toStdString();
  inputs.device_address = Text(settings, "address", defaults.device_address).toStdString();
  inputs.device_port = Text(settings, "port", defaults.device_port).toStdString();
  inputs.random_local_port = Switch(settings, "random", defaults.random_local_port);
  inputs.local_port_text = Text(settings, "local_port", defaults.local_port_text).toStdString();
  inputs.verbose = Switch(settings, "verbose", defaults.verbose);
  inputs.compress = Switch(settings, "compress", defaults.compress);
  return inputs;
}

bool SaveInputs(const QString& path, const TSavedInputs& inputs) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  // Written into a fresh file beside it, then renamed over it: a reader sees the old file or
  // the new one, and nothing of an older or damaged file is carried over.
  QTemporaryFile fresh(folder + QStringLiteral("/.zelkora-flash.conf.XXXXXX"));
  if (!fresh.open()) return false;
  fresh.close();
  bool written = false;
  {
    QSettings settings(fresh.fileName(), QSettings::IniFormat);
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("file"), QString::fromStdString(inputs.image_file));
    settings.setValue(QStringLiteral("address"), QString::fromStdString(inputs.device_address));
    settings.setValue(QStringLiteral("port"), QString::fromStdString(inputs.device_port));
    settings.setValue(QStringLiteral("random"), inputs.random_local_port);
    settings.setValue(QStringLiteral("local_port"), QString::fromStdString(inputs.local_port_text));
    settings.setValue(QStringLiteral("verbose"), inputs.verbose);
    settings.setValue(QStringLiteral("compress"), inputs.compress);
    settings.endGroup();
    settings.sync();
    written = settings.status() == QSettings::NoError;
  }
  if (!written) return false;
  if (std::rename(QFile::encodeName(fresh.fileName()).constData(),
                  QFile::encodeName(path).constData()) != 0) {
    return false;
  }
  fresh.setAutoRemove(false);  // it is the settings file now
  return true;
}

}  // namespace zelkora
