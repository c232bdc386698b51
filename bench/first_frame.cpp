// Times any program's first picture: runs the command given after `--` on the X display in
// $DISPLAY and prints the milliseconds from just before it is executed to the first time the
// screen shows something drawn, a change that is more than one colour (a window mapped with a
// plain background is not a picture yet). The program is then ended (SIGTERM, then SIGKILL);
// what it prints goes to stderr.
//
//   first_frame [--timeout SECONDS] -- COMMAND [ARGS...]
//
// It reads the whole screen every millisecond or so: meant for a small virtual server (a
// 540 x 960 Xvfb), where a read takes a millisecond or two, which is its resolution.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The screen's pixels, row after row.
std::vector<unsigned long> Grab(Display* d, Window root, int w, int h) {
  std::vector<unsigned long> px;
  XImage* img = XGetImage(d, root, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!img) return px;
  px.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = XGetPixel(img, x, y);
  XDestroyImage(img);
  return px;
}

// Whether what changed from `before` is a picture: changed pixels of more than one colour.
bool Drawn(const std::vector<unsigned long>& before, const std::vector<unsigned long>& now) {
  bool any = false;
  unsigned long first = 0;
  for (size_t i = 0; i < now.size() && i < before.size(); ++i) {
    if (now[i] == before[i]) continue;
    if (!any) {
      any = true;
      first = now[i];
    } else if (now[i] != first) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  double timeout = 10;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "first_frame: unknown argument \"%s\"\n", argv[i]);
      return 2;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: first_frame [--timeout SECONDS] -- COMMAND [ARGS...]\n");
    return 2;
  }
  char** command = argv + i + 1;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "first_frame: cannot open the display \"%s\"\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  const Window root = DefaultRootWindow(d);
  XWindowAttributes attrs;
  XGetWindowAttributes(d, root, &attrs);
  const std::vector<unsigned long> before = Grab(d, root, attrs.width, attrs.height);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(2, 1);  // what the program prints goes to stderr: stdout carries the figure alone
    execvp(command[0], command);
    std::fprintf(stderr, "first_frame: cannot run \"%s\"\n", command[0]);
    _exit(127);
  }
  if (child < 0) {
    std::fprintf(stderr, "first_frame: cannot start a process\n");
    return 1;
  }
  int code = 1;
  for (;;) {
    const std::vector<unsigned long> now = Grab(d, root, attrs.width, attrs.height);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (Drawn(before, now)) {
      std::printf("%.1f\n", ms);
      code = 0;
      break;
    }
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "first_frame: \"%s\" ended before drawing anything\n", command[0]);
      return 1;
    }
    if (ms > timeout * 1000) {
      std::fprintf(stderr, "first_frame: nothing drawn within %.0f s\n", timeout);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  kill(child, SIGTERM);
  for (int waited = 0; waited < 200 && waitpid(child, nullptr, WNOHANG) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (waitpid(child, nullptr, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  XCloseDisplay(d);
  return code;
}
