#pragma once

#include <QVariantMap>
#include <optional>

namespace zelkora {

// The program's entry in the desktop's launcher (the docks and task bars of the common
// desktops read the launcher-entry signal on the session bus): the run's progress, and asking
// for attention. Only what changed is sent. Without a session bus nothing is sent and nothing
// fails.
class TLauncherEntry {
 public:
  // A fraction of 0..1 shows that much progress; nullopt shows none.
  void ShowProgress(std::optional<double> fraction);
  void SetUrgent(bool urgent);

 private:
  static void Send(const QVariantMap& properties);

  std::optional<int> percent_;  // as last sent: a whole percent is as fine as a dock shows
  bool urgent_ = false;
};

}  // namespace zelkora
