// The screensaver: answers the screensaver commands and plays the show appended to its own file.
#include "players/PlayerApp.h"

int main(int argc, char** argv) {
  return lumetra::player::RunScreensaver(argc, argv);
}
