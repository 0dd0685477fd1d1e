/*
 * Lets a test act on an X display as a client of its own. One connection, opened in the
 * constructor, carries the requests about windows, while helper programs run as separate processes
 * that are given the display's name. The waits share one pattern: look at the server's state, give
 * up once a steady-clock deadline has passed, otherwise sleep until events come or 20 ms have gone
 * by, and look again. Events only cut that sleep short; their contents are thrown away.
 */
#include "support/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

namespace support {

namespace {

using Clock = std::chrono::steady_clock;

// How long one wait for the server's events lasts before the windows are looked at again
// (a title can be set without an event on the root window).
constexpr int kLookAgainMillis = 20;

// A window that went away between two requests is no failure for the tests.
int ignoreXError(Display*, XErrorEvent*) {
  // Xlib's default handler ends the process on a protocol error; returning instead lets the failed
  // request report to its caller.
  return 0;
}

// XPending is asked before poll because events Xlib has already read from the socket would not
// make it readable again; it also flushes buffered requests. Emptying the queue makes a burst of
// events cost one new look and keeps old events from cutting the next sleep short.
void waitForEvents(Display* connection, int millis) {
  pollfd readable{ConnectionNumber(connection), POLLIN, 0};
  if (XPending(connection) == 0) ::poll(&readable, 1, millis);
  while (XPending(connection) > 0) {
    XEvent event;
    XNextEvent(connection, &event);
  }
}

}  // namespace

XClient::XClient(std::string display) : display_(std::move(display)) {
  XSetErrorHandler(ignoreXError);
  connection_ = XOpenDisplay(display_.c_str());
  if (connection_ == nullptr) return;
  // Creating, mapping, moving or resizing a child of the root now sends an event here, which ends
  // a wait's sleep early.
  XSelectInput(connection_, DefaultRootWindow(connection_), SubstructureNotifyMask);
}

XClient::~XClient() {
  if (connection_ != nullptr) XCloseDisplay(connection_);
}

std::optional<XWindowId> XClient::findWindow(std::string_view title) {
  // A window manager puts each window into a frame of its own: two levels down.
  return findWindowUnder(DefaultRootWindow(connection_), title, 3);
}

// Searches depth first: a window's own title is tried before its children, and the first match
// stops the loops at every level. `depth` counts the levels still to be listed: from the root, 3
// lists its children, 2 theirs, 1 the level below, and 0 ends the descent without a request.
std::optional<XWindowId> XClient::findWindowUnder(unsigned long parent, std::string_view title,
                                                  int depth) {
  Window root = 0, itsParent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (depth == 0 || XQueryTree(connection_, parent, &root, &itsParent, &children, &count) == 0) {
    return std::nullopt;
  }
  std::optional<XWindowId> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    // A window is viewable only when all its ancestors are mapped too, so skipping one that is not
    // loses no match below it. A window gone since the list was made is skipped as well.
    if (XGetWindowAttributes(connection_, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    char* name = nullptr;
    if (XFetchName(connection_, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found) found = findWindowUnder(children[i], title, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::optional<XWindowId> XClient::waitForWindow(std::string_view title, Millis timeout) {
  if (connection_ == nullptr) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Looking comes before the deadline test, so even a timeout of zero looks once.
    if (const auto window = findWindow(title)) return window;
    if (Clock::now() >= deadline) return std::nullopt;
    waitForEvents(connection_, kLookAgainMillis);
  }
}

std::optional<WindowGeometry> XClient::geometry(XWindowId window) {
  if (connection_ == nullptr) return std::nullopt;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(connection_, window, &attributes) == 0) return std::nullopt;
  int left = 0, top = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own corner (0, 0) is translated to root coordinates.
  if (XTranslateCoordinates(connection_, window, DefaultRootWindow(connection_), 0, 0, &left, &top,
                            &child) == 0) {
    return std::nullopt;
  }
  return WindowGeometry{left, top, attributes.width, attributes.height};
}

bool XClient::waitForSize(XWindowId window, int width, int height, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto shown = geometry(window);
    if (shown && shown->width == width && shown->height == height) return true;
    if (Clock::now() >= deadline) return false;
    waitForEvents(connection_, kLookAgainMillis);
  }
}

void XClient::requestClose(XWindowId window) {
  if (connection_ == nullptr) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(connection_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(connection_, window, False, NoEventMask, &event);
  XFlush(connection_);
}

bool XClient::waitForWindowManager(Millis timeout) {
  if (connection_ == nullptr) return false;
  const Atom check = XInternAtom(connection_, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* value = nullptr;
    // A missing property also returns Success, but with no items, so the count decides.
    const bool named =
        XGetWindowProperty(connection_, DefaultRootWindow(connection_), check, 0, 1, False,
                           XA_WINDOW, &type, &format, &items, &after, &value) == Success &&
        items == 1;
    if (value != nullptr) XFree(value);
    // The probe gets what is left of the same deadline, not a fresh timeout.
    if (named) return mapsWindows(deadline);
    if (Clock::now() >= deadline) return false;
    waitForEvents(connection_, kLookAgainMillis);
  }
}

// A window manager names itself on the root before its event loop runs, and a window mapped
// in between may never be shown (openbox left about one in twenty such windows unmapped): it
// is ready once it has mapped a window of this client's. The map is asked for again at each
// look, since the first request may have been among those lost.
bool XClient::mapsWindows(std::chrono::steady_clock::time_point deadline) {
  const Window probe =
      XCreateSimpleWindow(connection_, DefaultRootWindow(connection_), 0, 0, 1, 1, 0, 0, 0);
  // Once a window manager puts the probe into a frame it is no longer a child of the root, so its
  // own events are selected as well.
  XSelectInput(connection_, probe, StructureNotifyMask);
  bool mapped = false;
  for (;;) {
    XWindowAttributes attributes{};
    // IsUnviewable counts as mapped too: the probe is mapped then, though a window around it is
    // not.
    mapped = XGetWindowAttributes(connection_, probe, &attributes) != 0 &&
             attributes.map_state != IsUnmapped;
    if (mapped || Clock::now() >= deadline) break;
    XMapWindow(connection_, probe);
    XFlush(connection_);
    waitForEvents(connection_, kLookAgainMillis);
  }
  XDestroyWindow(connection_, probe);
  XSync(connection_, False);
  return mapped;
}

bool XClient::hasState(XWindowId window, const char* state) {
  if (connection_ == nullptr) return false;
  const Atom property = XInternAtom(connection_, "_NET_WM_STATE", False);
  const Atom wanted = XInternAtom(connection_, state, False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* value = nullptr;
  bool has = false;
  if (XGetWindowProperty(connection_, window, property, 0, 64, False, XA_ATOM, &type, &format,
                         &items, &after, &value) == Success &&
      value != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(value);
    for (unsigned long i = 0; i < items; ++i) has = has || atoms[i] == wanted;
  }
  if (value != nullptr) XFree(value);
  return has;
}

bool XClient::fullscreen(XWindowId window) {
  return hasState(window, "_NET_WM_STATE_FULLSCREEN");
}

bool XClient::maximised(XWindowId window) {
  return hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
         hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

void XClient::maximise(XWindowId window) {
  if (connection_ == nullptr) return;
  // Adds the state rather than toggling it, so a window already maximised stays so.
  constexpr long kAdd = 1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(connection_, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = kAdd;
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(connection_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] =
      static_cast<long>(XInternAtom(connection_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1;  // from an application
  // The message goes to the root with these masks because a window manager listens there; the
  // event itself names the window.
  XSendEvent(connection_, DefaultRootWindow(connection_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(connection_);
}

bool XClient::pointerHidden() {
  if (connection_ == nullptr) return false;
  XFixesCursorImage* image = XFixesGetCursorImage(connection_);
  if (image == nullptr) return false;
  bool empty = true;
  const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
  // The top byte of a 32-bit ARGB pixel is its opacity: 0xFF000000 gives 255 and ends the loop as
  // visible, 0x00000000 gives 0. A picture without pixels counts as empty.
  for (std::size_t i = 0; i < count && empty; ++i) empty = (image->pixels[i] >> 24) == 0;
  XFree(image);
  return empty;
}

void XClient::hidePointerEverywhere() {
  if (connection_ == nullptr) return;
  XFixesHideCursor(connection_, DefaultRootWindow(connection_));
  // The hiding lasts as long as this connection; the sync makes the server act on it before the
  // caller goes on.
  XSync(connection_, False);
}

bool XClient::xdotool(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), "xdotool");
  return run(std::move(arguments));
}

// Blocks until the program ends, without a timeout; a failed start, a death by signal and a
// non-zero exit code all count as failure. `strings` is a copy because argv needs writable text,
// and it must not change once its pointers are taken.
bool XClient::run(std::vector<std::string> strings) const {
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string display = "DISPLAY=" + display_;
  std::string path =
      std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin");
  // A UTF-8 locale, for typing characters beyond ASCII.
  std::string locale = "LC_ALL=C.UTF-8";
  // These three variables are the program's whole environment; nothing else is passed on from the
  // test's own.
  char* envp[] = {display.data(), path.data(), locale.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace support
