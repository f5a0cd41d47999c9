/*
 * Turns progress and urgency into Update signals on the session bus, leaving out calls that change
 * nothing.
 */
#include "ui/launcher_entry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace zelkora {

namespace {

// Any path serves: the docks listen to the signal from every object.
constexpr const char* kObjectPath = "/example/zelkora/Flash/LauncherEntry";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
// The entry the desktop file installs.
constexpr const char* kAppUri = "application://example.zelkora.Flash.desktop";

}  // namespace

void TLauncherEntry::ShowProgress(std::optional<double> fraction) {
  std::optional<int> percent;
  // Clamped before rounding: 1.7 gives 100, and 0.426 gives 43, sent as 0.43. Steps within the
  // same percent send nothing.
  if (fraction) percent = static_cast<int>(std::lround(std::clamp(*fraction, 0.0, 1.0) * 100));
  if (percent == percent_) return;
  QVariantMap properties;
  if (percent) properties.insert(QStringLiteral("progress"), *percent / 100.0);
  // Compared before percent_ is overwritten. From none to 0.5 both properties go out, from 0.5 to
  // 0.51 progress alone, and back to none only progress-visible as false.
  if (percent.has_value() != percent_.has_value())
    properties.insert(QStringLiteral("progress-visible"), percent.has_value());
  percent_ = percent;
  Send(properties);
}

void TLauncherEntry::SetUrgent(bool urgent) {
  if (urgent == urgent_) return;
  urgent_ = urgent;
  Send({{QStringLiteral("urgent"), urgent}});
}

void TLauncherEntry::Send(const QVariantMap& properties) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage update = QDBusMessage::createSignal(
      QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface), QStringLiteral("Update"));
  // The URI comes first, since it tells listeners which launcher entry the property map belongs
  // to.
  update << QString::fromLatin1(kAppUri) << properties;
  bus.send(update);
}

}  // namespace zelkora
