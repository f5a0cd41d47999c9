#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flash/flash_outcome.h"
#include "flash/flash_request.h"
#include "frontend/board_choice.h"
#include "frontend/password_memory.h"
#include "frontend/saved_inputs.h"
#include "ui/flash_worker.h"
#include "ui/launcher_entry.h"

namespace Ui {
class TfmMainFlash;  // generated from tfm_main_flash.ui
}

namespace zelkora {

class TBoardList;
class TInputBlock;

// Shows the message of a failure in the error prompt.
using TErrorSink = std::function<void(const std::string& message)>;

// The main window. Its controls, texts, defaults and event bindings come from its stored
// layout (tfm_main_flash.ui); this class handles the bound events and shows the flash run,
// which goes on on a thread of its own. The controls are reached by their object names.
class TfmMainFlash : public QWidget, private IRunView {
  Q_OBJECT

 public:
  // browse looks for boards for the address field's list; none when it is empty.
  explicit TfmMainFlash(TBoardBrowse browse = {}, QWidget* parent = nullptr);
  ~TfmMainFlash() override;

  // What a click on Flash asks of the run, from the controls as they are now.
  TFlashRequest Request() const;
  // The inputs that are kept from one start to the next, and putting them into the controls.
  TSavedInputs Inputs() const;
  void ShowInputs(const TSavedInputs& inputs);

  // The password of the device at the address: the one kept for it this session, else asked,
  // naming the board by its name when one is given.
  std::optional<std::string> DevicePassword(std::string_view device_address,
                                            std::string_view board_name = {});

  bool RunActive() const { return worker_.Running(); }
  const TFlashOutcome& LastOutcome() const { return last_outcome_; }
  // By default the application's error report, when there is one.
  void SetErrorSink(TErrorSink sink) { error_sink_ = std::move(sink); }
  TBoardList& Boards() { return *boards_; }

 signals:
  // A run has ended and everything it reported is on screen.
  void RunFinished();

 public slots:
  void btnFlashClick();
  void btnFilenameClick();
  void lbWwwClick();
  void mniCopyClick();
  void mniClearClick();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ShowLogLines(const std::vector<std::string>& lines) override;
  void ShowProgress(int position, int max) override;
  void ShowLocalPort(const std::string& text) override;
  std::optional<std::string> AskPassword(std::string_view device_address) override;
  void RunEnded(const TFlashOutcome& outcome) override;

  // The desktop's signs of how the run ended, for a window not in front.
  void TellUnseenEnd(const TFlashOutcome& outcome);
  void SaveInputsNow() const;
  // Takes a drag or drop that carries a local file; false for any other.
  bool TakeFileDrop(QEvent* event);
  void MakeRoomForTexts();
  void FitOnItsScreen();
  void FitOnceTheFrameIsKnown();

  std::unique_ptr<Ui::TfmMainFlash> ui_;
  TPasswordMemory passwords_;
  TErrorSink error_sink_;
  std::string run_address_;  // the device address of the run going on, as the run reads it
  std::string run_name_;     // the name of the board picked from the list for it, if any
  std::string last_line_;    // the run's last log line so far
  TFlashOutcome last_outcome_;
  TLauncherEntry launcher_;
  std::unique_ptr<TInputBlock> input_block_;
  std::unique_ptr<TBoardList> boards_;
  // The stored places of the hand-placed controls of the top panel.
  std::vector<std::pair<QWidget*, QPoint>> stored_places_;
  QPoint stored_position_;
  std::optional<QMargins> fitted_with_;  // the frame margins the last fit on the screen knew
  TFlashWorker worker_;                  // last: its run ends before anything it shows into goes
};

// The maker's web address that lbWww opens.
inline constexpr const char* kMakerAddress = "http://www.zelkora.example/";

}  // namespace zelkora
