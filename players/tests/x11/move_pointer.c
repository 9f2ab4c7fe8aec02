/* The pointer moved by another program: move_pointer DX DY warps it by DX, DY from where it is.
   A warp brings the windows under the pointer their motion events but no XInput2 raw motion
   events, as some remote desktops and input sharing tools move it. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: move_pointer DX DY\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "no X display\n");
    return 2;
  }
  XWarpPointer(d, None, None, 0, 0, 0, 0, atoi(argv[1]), atoi(argv[2]));
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
