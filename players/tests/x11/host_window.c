/* A window made by another program, as a screensaver settings dialog or a screensaver daemon
   makes one for the screensaver to draw into: host_window MS prints the window's id, keeps it
   MS milliseconds, destroys it and stays connected a little longer (its owner lives on). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const long keep = argc > 1 ? atol(argv[1]) : 1000;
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
  usleep((useconds_t)(keep * 1000));
  XDestroyWindow(d, w);
  XSync(d, False);
  usleep(500 * 1000);
  XCloseDisplay(d);
  return 0;
}
