#pragma once

#include <QSignalSpy>
#include <memory>
#include <string>

#include "flash/flash_outcome.h"
#include "support/free_port.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

#ifdef ZF_HAVE_DEVICE_SIM
#include "sim/device_sim.h"
#endif

namespace zelkora::testing {

// A window whose flash runs go to loopback.
class WindowFlashTest : public WindowTest {
 protected:
  void Inputs(const std::string& image, int device_port) {
    Edit("edFilename")->setText(QString::fromStdString(image));
    AddressField()->setEditText(QStringLiteral("127.0.0.1"));
    Edit("edTargetPort")->setText(QString::number(device_port));
  }

  bool LogHas(const QString& piece) { return LogText().contains(piece); }

  // Clicks Flash and waits for the run to end, with the window taking events meanwhile.
  TFlashResult ClickFlash() {
    QSignalSpy ended(&W(), &TfmMainFlash::RunFinished);
    FlashButton()->click();
    if (!ended.wait(30000)) ADD_FAILURE() << "the run did not end";
    return W().LastOutcome().result;
  }

  TempDir dir_;
};

#ifdef ZF_HAVE_DEVICE_SIM

// The same, with a simulated device to flash.
class WindowDeviceTest : public WindowFlashTest {
 protected:
  sim::DeviceSim& StartDevice(sim::SimOptions o = {}) {
    o.udp_port = 0;
    o.zero_delay = true;
    device_ = std::make_unique<sim::DeviceSim>(o);
    device_->Start();
    // Every process draws the same first "random" port, so test programs running side by side
    // would meet on it: runs take a port that is free now, unless a test checks "random" again.
    Check("cbxPortLocalRandom")->setChecked(false);
    Edit("edPortLocal")->setText(QString::number(UnusedPort()));
    return *device_;
  }

  std::unique_ptr<sim::DeviceSim> device_;
};

#endif  // ZF_HAVE_DEVICE_SIM

}  // namespace zelkora::testing
