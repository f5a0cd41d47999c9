/*
 * Sends the text as one Notify method call on the session bus and returns without waiting for the
 * service's reply.
 */
#include "ui/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zelkora {

void NotifyDesktop(std::string_view text) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The summary is plain text to every service, unlike the body: a board's words stay words.
  const QVariantMap hints = {
      {QStringLiteral("desktop-entry"), QStringLiteral("example.zelkora.Flash")}};
  // Notify takes its arguments by position and D-Bus type, so 0u has to stay unsigned: it replaces
  // no earlier notification. The closing -1 leaves the display time to the service.
  notify << QStringLiteral("Zelkora ESP8266 Flash") << 0u << QStringLiteral("example.zelkora.Flash")
         << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) << QString()
         << QStringList() << hints << -1;
  bus.send(notify);
}

}  // namespace zelkora
