#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelkora::testing {

// A virtual X display of the test's own (Xvfb on a display number it picks itself), without a
// window manager: the test plays that part.
class XDisplay {
 public:
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // ":N"; empty when the server did not start.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A connection to the display that does to a program's windows what a window manager does.
class XWindowManager {
 public:
  explicit XWindowManager(const std::string& display);
  ~XWindowManager();
  XWindowManager(const XWindowManager&) = delete;
  XWindowManager& operator=(const XWindowManager&) = delete;

  bool Connected() const { return connection_ != nullptr; }
  // The mapped top-level window with this title; 0 when none appeared in time.
  xcb_window_t WaitForWindow(const std::string& title, int timeout_ms);
  // A press and release of the left button at x, y in the window.
  void Click(xcb_window_t window, int x, int y);
  // Sends _NET_WM_PING and waits for its answer on the root window: the milliseconds it
  // took, or nullopt when none came within timeout_ms.
  std::optional<double> Ping(xcb_window_t window, int timeout_ms);
  // The close box: WM_DELETE_WINDOW.
  void Close(xcb_window_t window);

 private:
  xcb_atom_t Atom(const char* name);
  void SendToClient(xcb_window_t window, const void* event);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::uint32_t serial_ = 0;
};

// A child process with the given environment added to this one's; its exit status, once it
// has ended, from Wait.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::map<std::string, std::string>& env);
  ~ChildProcess();  // kills one still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // The exit status (as waitpid gives it) when it ended within timeout_ms.
  std::optional<int> Wait(int timeout_ms);

 private:
  pid_t pid_ = -1;
};

}  // namespace zelkora::testing
