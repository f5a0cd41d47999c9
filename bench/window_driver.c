/* Drives one run of the window program on an X display without a window manager, for
 * bench/window.
 *
 *   window_driver RESULT_FILE DEVICE_LOG PROGRAM
 *       starts PROGRAM (its inputs come from its settings file), waits for its window to take
 *       events, clicks Flash, waits for one more "verdict: OK" line in DEVICE_LOG, gives the
 *       window a moment to show the run's last lines, closes the window and waits for the
 *       program to end. Appends one line to RESULT_FILE: exit status, wall seconds of the whole
 *       process, user seconds, system seconds, peak RSS (KiB), and the seconds from the click
 *       to the device's verdict.
 */
#define _GNU_SOURCE
#include <poll.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

static const char kTitle[] = "Zelkora ESP8266 Flash";
/* The Flash button's middle in the window: its stored place. */
static const int kFlashX = 8 + 95, kFlashY = 104 + 20;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double Seconds(struct timeval t) {
  return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

static void Sleep(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static int Verdicts(const char* log) {
  FILE* in = fopen(log, "r");
  if (in == NULL) return 0;
  char line[4096];
  int count = 0;
  while (fgets(line, sizeof line, in) != NULL)
    if (strstr(line, "verdict: OK") != NULL) ++count;
  fclose(in);
  return count;
}

static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  const xcb_atom_t atom = r != NULL ? r->atom : XCB_ATOM_NONE;
  free(r);
  return atom;
}

static xcb_window_t FindWindow(xcb_connection_t* c, xcb_window_t root) {
  xcb_window_t found = 0;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), NULL);
  if (tree == NULL) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), NULL);
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), NULL);
    if (name != NULL && a != NULL && a->map_state == XCB_MAP_STATE_VIEWABLE &&
        xcb_get_property_value_length(name) == (int)strlen(kTitle) &&
        memcmp(xcb_get_property_value(name), kTitle, strlen(kTitle)) == 0) {
      found = children[i];
    }
    free(name);
    free(a);
  }
  free(tree);
  return found;
}

/* The event goes to the client that made the window. */
static void Send(xcb_connection_t* c, xcb_window_t window, const void* event) {
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, (const char*)event);
  xcb_flush(c);
}

/* True once the window answers a ping: its event loop runs. */
static int Answers(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, int timeout_ms) {
  const xcb_atom_t ping = Atom(c, "_NET_WM_PING");
  xcb_client_message_event_t e;
  memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = Atom(c, "WM_PROTOCOLS");
  e.data.data32[0] = ping;
  e.data.data32[2] = window;
  Send(c, window, &e);
  struct pollfd readable = {xcb_get_file_descriptor(c), POLLIN, 0};
  const double until = Now() + timeout_ms / 1000.0;
  while (Now() < until) {
    xcb_generic_event_t* got;
    while ((got = xcb_poll_for_event(c)) != NULL) {
      const int answer = (got->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                         ((xcb_client_message_event_t*)got)->window == root &&
                         ((xcb_client_message_event_t*)got)->data.data32[0] == ping;
      free(got);
      if (answer) return 1;
    }
    poll(&readable, 1, 10);
  }
  return 0;
}

static void Click(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, root, kFlashX, kFlashY), NULL);
  for (int release = 0; release <= 1; ++release) {
    xcb_button_press_event_t e;
    memset(&e, 0, sizeof e);
    e.response_type = release ? XCB_BUTTON_RELEASE : XCB_BUTTON_PRESS;
    e.detail = 1;
    e.root = root;
    e.event = window;
    e.root_x = at != NULL ? at->dst_x : kFlashX;
    e.root_y = at != NULL ? at->dst_y : kFlashY;
    e.event_x = kFlashX;
    e.event_y = kFlashY;
    e.state = release ? XCB_BUTTON_MASK_1 : 0;
    e.same_screen = 1;
    Send(c, window, &e);
  }
  free(at);
}

static void Close(xcb_connection_t* c, xcb_window_t window) {
  xcb_client_message_event_t e;
  memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = Atom(c, "WM_PROTOCOLS");
  e.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
  Send(c, window, &e);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: window_driver RESULT_FILE DEVICE_LOG PROGRAM\n");
    return 2;
  }
  const char* device_log = argv[2];
  const int verdicts_before = Verdicts(device_log);
  setenv("QT_XCB_NO_XI2", "1", 1); /* the core button events this driver sends */
  const double start = Now();
  pid_t pid;
  char* program_argv[] = {argv[3], NULL};
  if (posix_spawn(&pid, argv[3], NULL, NULL, program_argv, environ) != 0) {
    perror(argv[3]);
    return 1;
  }
  xcb_connection_t* c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "window_driver: no X display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_window_t window = 0;
  for (int i = 0; i < 2000 && window == 0; ++i, Sleep(10))
    window = FindWindow(c, root);
  if (window == 0 || !Answers(c, root, window, 20000)) {
    fprintf(stderr, "window_driver: the window did not come up\n");
    return 1;
  }
  const double clicked = Now();
  Click(c, root, window);
  double verdict = 0;
  while (verdict == 0 && Now() - clicked < 600) {
    Sleep(5);
    if (Verdicts(device_log) > verdicts_before) verdict = Now();
  }
  if (verdict == 0) fprintf(stderr, "window_driver: the device gave no verdict\n");
  Sleep(300);
  Close(c, window);
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("wait4");
    return 1;
  }
  const double wall = Now() - start;
  xcb_disconnect(c);
  FILE* result = fopen(argv[1], "a");
  if (result == NULL) {
    perror(argv[1]);
    return 1;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  fprintf(result, "%d %.6f %.6f %.6f %ld %.6f\n", verdict == 0 ? 1 : code, wall,
          Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_maxrss,
          verdict == 0 ? 0.0 : verdict - clicked);
  return fclose(result) == 0 ? 0 : 1;
}
