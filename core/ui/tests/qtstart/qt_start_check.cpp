// Tells what the display check foretells for this program's environment and command line, then
// makes the application object as the programs do: "usable=", "tried=" and "ours:" lines for each
// argument the check leaves the program, then, once Qt has started, "left:" for each argument Qt
// left in argv. Where Qt cannot start it aborts, as the programs would without the check.
#include <QApplication>
#include <cstdio>

#include "core/ui/WindowSystem.h"

int main(int argc, char** argv) {
  const lumetra::TDisplayCheck check = lumetra::CheckWindowSystem(argc, argv);
  std::printf("usable=%d\ntried=%s\n", check.Usable ? 1 : 0, check.Tried.c_str());
  for (const std::string& a : check.Arguments) std::printf("ours:%s\n", a.c_str());
  std::fflush(stdout);
  QApplication app(argc, argv);
  for (int i = 1; i < argc; ++i) std::printf("left:%s\n", argv[i]);
  return 0;
}
