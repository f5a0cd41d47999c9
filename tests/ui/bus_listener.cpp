/*
 * Stands in for the notification service on a session bus connection of its own and keeps what
 * arrives. The constructor registers the object, then the service name, then the signal match, and
 * the first step that fails skips the rest. Notify and Update number what they hear from one
 * shared counter, so entries of the two lists can be put in order.
 */
#include "bus_listener.h"

namespace zelkora::testing {

namespace {

const QString kConnection = QStringLiteral("desktop listener");
const QString kService = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

BusListener::BusListener()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection)) {
  if (!bus_.isConnected()) return;
  listening_ =
      bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                          QDBusConnection::ExportScriptableSlots) &&
      bus_.registerService(kService) &&
      bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                   QStringLiteral("Update"), this, SLOT(Update(QString, QVariantMap)));
}

BusListener::~BusListener() {
  bus_.unregisterService(kService);
  bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  // disconnectFromBus closes the connection only once no QDBusConnection refers to it, so the
  // member lets go first.
  bus_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(kConnection);
}

uint BusListener::Notify(const QString& app_name, uint /*replaces_id*/, const QString& app_icon,
                         const QString& summary, const QString& body,
                         const QStringList& /*actions*/, const QVariantMap& hints,
                         int /*expire_timeout*/) {
  notifications.push_back({++heard_, app_name, app_icon, summary, body, hints});
  // Counted after the push, so the first id is 1.
  return static_cast<uint>(notifications.size());  // the notice's id
}

void BusListener::Update(const QString& app_uri, const QVariantMap& properties) {
  updates.push_back({++heard_, app_uri, properties});
}

}  // namespace zelkora::testing
