/* What the screen shows: grab_points X,Y... prints the colour (RRGGBB) at each point of the root
   window, one line, separated by spaces. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no X display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(d);
  for (int i = 1; i < argc; ++i) {
    int x = 0, y = 0;
    if (sscanf(argv[i], "%d,%d", &x, &y) != 2) return 2;
    XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 1;
    const unsigned long p = XGetPixel(img, 0, 0);
    printf("%s%06lx", i > 1 ? " " : "", p & 0xFFFFFF);
    XDestroyImage(img);
  }
  printf("\n");
  XCloseDisplay(d);
  return 0;
}
