// slidomat: the editor's hidden slide server. It serves the editor that started it over the
// socket on its descriptor and ends when the editor closes it, closes its end, or dies.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/lang/vx_localization.h"
#include "platform/FfmpegLog.h"
#include "slideserver/server/SlideServer.h"

int main(int argc, char** argv) {
  using namespace lumetra;
  RouteFfmpegLog("slidomat");
  int fd = -1, language = -1;
  if (!ParseSlidomatArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), fd, language)) {
    std::fprintf(stderr, "slidomat is started by the Lumetra editor (slidomat /start --fd N)\n");
    return 2;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    std::fprintf(stderr, "slidomat: descriptor %d is not a socket\n", fd);
    return 2;
  }
  // The socket is ours alone: the picture reader program we start for some files parses
  // untrusted data and must not be able to write into the editor's frame channel.
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    std::perror("slidomat: fcntl");
    return 2;
  }
  // Never outlive the editor: its death ends us even if the socket's end were kept open.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::prctl(PR_SET_NAME, "slidomat");
  if (::getppid() == 1) return 0;
  ::signal(SIGPIPE, SIG_IGN);
  // Drawing ahead is background work: the editor's preview, which shows what we drew, must win
  // the processor whenever it wakes, or its slide changes wait for our drawing.
  sched_param batch{};
  ::sched_setscheduler(0, SCHED_BATCH, &batch);
  // Room for a whole frame in the socket where the system allows it, so that a reply is
  // written in one go and the editor reads it without waiting for us in between.
  const int sendBuffer = 16 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);

  // Texts drawn into slides (the missing-picture placeholder) in the editor's language.
  if (language >= 0) LoadLanguage(language);

  TFdChannel channel(fd);
  TSlidomatForm server(channel, std::make_unique<TModelFrames>());
  server.Run();
  ::close(fd);
  return 0;
}
