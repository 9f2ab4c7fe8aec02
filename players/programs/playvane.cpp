// The show player: plays the show appended to its own program file.
#include "players/PlayerApp.h"

int main(int argc, char** argv) {
  return lumetra::player::RunShowPlayer(argc, argv);
}
