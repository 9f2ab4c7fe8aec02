/* A window made by another program, as a screensaver settings dialog or a screensaver daemon
   makes one for the screensaver to draw into. host_window prints the window's id and keeps the
   window until it is told to go (SIGUSR1 or SIGTERM); host_window gone destroys it at once. Then
   it stays connected a little longer (its owner lives on). */
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const int keep = !(argc > 1 && strcmp(argv[1], "gone") == 0);
  /* Blocked before the id is printed: a request sent as soon as it is read waits for sigwait. */
  sigset_t go;
  sigemptyset(&go);
  sigaddset(&go, SIGUSR1);
  sigaddset(&go, SIGTERM);
  sigprocmask(SIG_BLOCK, &go, NULL);
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no X display\n");
    return 2;
  }
  const int screen = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 10, 10, 200, 150, 0, BlackPixel(d, screen),
                                 WhitePixel(d, screen));
  XMapWindow(d, w);
  XSync(d, False);
  printf("%lu\n", (unsigned long)w);
  fflush(stdout);
  if (keep) {
    int sig = 0;
    sigwait(&go, &sig);
  }
  XDestroyWindow(d, w);
  XSync(d, False);
  usleep(500 * 1000);
  XCloseDisplay(d);
  return 0;
}
