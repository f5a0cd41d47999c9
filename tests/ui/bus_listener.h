#pragma once

// What the desktop hears from the window on the session bus, heard the way a desktop hears it:
// on a connection of its own that owns the notification service and watches every launcher
// entry's signal.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace zelkora::testing {

// What was heard, each with its place among everything heard.
struct HeardNotification {
  int order = 0;
  QString app_name;
  QString app_icon;
  QString summary;
  QString body;
  QVariantMap hints;
};

struct HeardUpdate {
  int order = 0;
  QString app_uri;
  QVariantMap properties;
};

class BusListener : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  BusListener();
  ~BusListener() override;

  // Whether the bus is there and the service's name was had.
  bool Listening() const { return listening_; }

  std::vector<HeardNotification> notifications;
  std::vector<HeardUpdate> updates;

 public slots:
  Q_SCRIPTABLE uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                           const QString& summary, const QString& body, const QStringList& actions,
                           const QVariantMap& hints, int expire_timeout);

 private slots:
  void Update(const QString& app_uri, const QVariantMap& properties);

 private:
  QDBusConnection bus_;
  bool listening_ = false;
  int heard_ = 0;
};

}  // namespace zelkora::testing
