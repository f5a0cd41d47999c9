#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "flash/flash_host.h"
#include "flash/flash_log.h"
#include "ui_tfm_main_flash.h"  // generated from tfm_main_flash.ui

namespace zelkora {

// The main window. Its controls, texts, defaults and event bindings come from its stored
// layout (tfm_main_flash.ui); this class handles the bound events and serves the flash run.
class TfmMainFlash : public QWidget, public Ui::TfmMainFlash, public IFlashHost {
  Q_OBJECT

 public:
  explicit TfmMainFlash(QWidget* parent = nullptr);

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

 private:
  TFlashLog log_;
};

// The maker's web address that lbWww opens.
inline constexpr const char* kMakerAddress = "http://www.zelkora.example/";

}  // namespace zelkora
