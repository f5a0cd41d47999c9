/*
 * Starts a private X server, runs a program on it and plays the window manager towards that
 * program's window. The server comes first, since its display name is what the window manager
 * connects to and what the program needs in its environment. The window is then found by its
 * title, and clicks, pings and close requests go to it as synthetic events. Server and program
 * share the same helpers for spawning, waiting and killing, and the destructors end whatever still
 * runs. Failures show as an empty name, a null connection, 0 or nullopt, not as exceptions.
 */
#include "x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace zelkora::testing {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t Spawn(const std::vector<std::string>& args, char** env,
            posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), env) != 0) return -1;
  return pid;
}

// Gives the raw wait status, to be read with WIFEXITED and the like; nullopt means a timeout or a
// failed waitpid. Once a status is returned the child is reaped, and its pid must not be used
// again.
std::optional<int> WaitFor(pid_t pid, int timeout_ms) {
  const auto start = Clock::now();
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 || MsSince(start) > timeout_ms) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Kill(pid_t pid) {
  // kill takes 0 and negative numbers as whole groups of processes, so the -1 of a failed spawn
  // must not get through.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

XDisplay::XDisplay() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The server writes the display number it chose into the pipe once it takes clients.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's own ends close on exec; the copy made as descriptor 3 stays open for the server.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp"},
               environ, &actions);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that dies early gives end of file at once instead
  // of using up the 10 s.
  close(fds[1]);
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  const auto start = Clock::now();
  // The number may arrive in pieces, so only the newline tells that it is complete: "99\n" becomes
  // ":99".
  while (pid_ > 0 && MsSince(start) < 10000 && number.find('\n') == std::string::npos) {
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
}

XDisplay::~XDisplay() {
  if (pid_ <= 0) return;
  // SIGTERM lets the server remove its lock file and socket; it is killed only if it is still
  // there after 5 s.
  kill(pid_, SIGTERM);
  if (!WaitFor(pid_, 5000)) Kill(pid_);
}

XWindowManager::XWindowManager(const std::string& display) {
  int screen_number = 0;
  connection_ = xcb_connect(display.c_str(), &screen_number);
  // xcb_connect returns an object even on failure, and that has to be released too. The null left
  // behind marks the failure, and callers check for it before using the other methods.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen_number; ++i)
    xcb_screen_next(&screens);
  root_ = screens.data->root;
  // Clients answer a ping on the root window, to whoever watches it or its children.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // Redirection is not asked for, so the program's windows get mapped without any help from here.
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
}

XWindowManager::~XWindowManager() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

xcb_atom_t XWindowManager::Atom(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

xcb_window_t XWindowManager::WaitForWindow(const std::string& title, int timeout_ms) {
  const auto start = Clock::now();
  while (MsSince(start) < timeout_ms) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    xcb_window_t found = 0;
    if (tree != nullptr) {
      const xcb_window_t* children = xcb_query_tree_children(tree);
      for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256),
            nullptr);
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
        // A window can vanish between the queries, which leaves a null reply. One that exists but
        // is not yet shown is passed over until a later round.
        if (name != nullptr && attributes != nullptr &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            std::string(static_cast<const char*>(xcb_get_property_value(name)),
                        static_cast<std::size_t>(xcb_get_property_value_length(name))) == title) {
          found = children[i];
        }
        std::free(name);
        std::free(attributes);
      }
      std::free(tree);
    }
    if (found != 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

void XWindowManager::SendToClient(xcb_window_t window, const void* event) {
  // No event mask: the event goes to the client that made the window.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, static_cast<const char*>(event));
  xcb_flush(connection_);
}

void XWindowManager::Click(xcb_window_t window, int x, int y) {
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      connection_,
      xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(x),
                                static_cast<std::int16_t>(y)),
      nullptr);
  for (std::uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
    xcb_button_press_event_t event{};
    event.response_type = type;
    event.detail = 1;
    event.time = XCB_CURRENT_TIME;
    event.root = root_;
    event.event = window;
    event.child = XCB_NONE;
    event.root_x = at != nullptr ? at->dst_x : static_cast<std::int16_t>(x);
    event.root_y = at != nullptr ? at->dst_y : static_cast<std::int16_t>(y);
    event.event_x = static_cast<std::int16_t>(x);
    event.event_y = static_cast<std::int16_t>(y);
    // The state is that of just before the event: no button down at the press, button 1 down at
    // the release.
    event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
    event.same_screen = 1;
    SendToClient(window, &event);
  }
  std::free(at);
}

std::optional<double> XWindowManager::Ping(xcb_window_t window, int timeout_ms) {
  // Both atoms are looked up before the clock starts, so these round trips to the server do not
  // count as answering time.
  const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
  const xcb_atom_t ping = Atom("_NET_WM_PING");
  // A fresh number for each ping keeps a late answer apart: if ping 7 timed out and its answer
  // comes during ping 8, it is dropped.
  const std::uint32_t serial = ++serial_;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = protocols;
  event.data.data32[0] = ping;
  event.data.data32[1] = serial;  // stands for the time stamp, which the answer carries back
  event.data.data32[2] = window;
  const auto sent = Clock::now();
  SendToClient(window, &event);
  pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
  while (MsSince(sent) < timeout_ms) {
    // Empties xcb's own queue before sleeping, because events already read from the socket no
    // longer make the descriptor readable. Events other than the answer are thrown away.
    while (xcb_generic_event_t* got = xcb_poll_for_event(connection_)) {
      const bool answer =
          (got->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
          reinterpret_cast<xcb_client_message_event_t*>(got)->window == root_ &&
          reinterpret_cast<xcb_client_message_event_t*>(got)->data.data32[0] == ping &&
          reinterpret_cast<xcb_client_message_event_t*>(got)->data.data32[1] == serial;
      std::free(got);
      if (answer) return MsSince(sent);
    }
    poll(&readable, 1, 10);
  }
  return std::nullopt;
}

// Only asks the client to close the window, as a close box does; the program ends by its own doing
// and can be waited for.
void XWindowManager::Close(xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  SendToClient(window, &event);
}

ChildProcess::ChildProcess(const std::string& program,
                           const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Splits at the first sign only: "A=b=c" gives the name A and the value "b=c".
    const auto eq = text.find('=');
    if (eq != std::string::npos) all[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // The caller's values replace inherited ones of the same name, so each name is passed on once.
  for (const auto& [name, value] : env)
    all[name] = value;
  std::vector<std::string> texts;
  for (const auto& [name, value] : all)
    texts.push_back(name + "=" + value);
  // Pointers are taken only when texts is complete, since its growth could move the strings.
  std::vector<char*> envp;
  for (std::string& text : texts)
    envp.push_back(text.data());
  envp.push_back(nullptr);
  pid_ = Spawn({program}, envp.data());
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Kill(pid_);
}

std::optional<int> ChildProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return std::nullopt;
  std::optional<int> status = WaitFor(pid_, timeout_ms);
  // Forgets the reaped pid, so the destructor cannot kill another process that got the same
  // number. After a timeout it is kept, and Wait may be called again.
  if (status) pid_ = -1;
  return status;
}

}  // namespace zelkora::testing
