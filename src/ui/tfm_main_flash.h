#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flash/flash_host.h"
#include "flash/flash_log.h"
#include "frontend/password_memory.h"

namespace Ui {
class TfmMainFlash;  // generated from tfm_main_flash.ui
}

namespace zelkora {

// The main window. Its controls, texts, defaults and event bindings come from its stored
// layout (tfm_main_flash.ui); this class handles the bound events and serves the flash run.
// The controls are reached by their object names.
class TfmMainFlash : public QWidget, public IFlashHost {
  Q_OBJECT

 public:
  explicit TfmMainFlash(QWidget* parent = nullptr);
  ~TfmMainFlash() override;

  // Time-stamped lines in the activity log; LogVerbose writes only while cbxVerbose is
  // checked.
  void Log(std::string_view message);
  void LogVerbose(std::string_view message);

  // What a flash run reads and writes of the window.
  std::string InputText(FlashInput input) override;
  bool InputChecked(FlashCheck check) override;
  void SetLocalPortText(const std::string& text) override;
  void SetProgressPosition(int position) override;
  void SetProgressMax(int max) override;
  void AppendLogLine(std::string_view line) override;
  std::optional<std::string> DevicePassword(std::string_view device_address) override;

 public slots:
  void btnFlashClick();
  void lbWwwClick();
  void mniCopyClick();
  void mniClearClick();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void MakeRoomForTexts();
  void FitOnItsScreen();
  void FitOnceTheFrameIsKnown();

  std::unique_ptr<Ui::TfmMainFlash> ui_;
  TFlashLog log_;
  TPasswordMemory passwords_;
  // The stored places of the hand-placed controls of the top panel.
  std::vector<std::pair<QWidget*, QPoint>> stored_places_;
  QPoint stored_position_;
  std::optional<QMargins> fitted_with_;  // the frame margins the last fit on the screen knew
};

// The maker's web address that lbWww opens.
inline constexpr const char* kMakerAddress = "http://www.zelkora.example/";

}  // namespace zelkora
