// The photo browser's thumbnails of a folder of 500 photos of 12 megapixels on the browser's
// worker threads, one per core but the window's (goals on 8 cores: the first screenful under
// 0.5 s, all under 3.5 s, and the user-interface thread never busy longer than 16 ms at a time
// meanwhile; the counters give the cores and workers of the figures). The 500 files are hard
// links of one photo, so the folder costs one file's room; every one is read on its own. First
// argument 1: the photos carry a camera's EXIF preview of 160 x 120, as photos from cameras and
// phones do; 0: they carry none and each is decoded at a reduced scale. Second argument: the
// workers, 0 for the browser's own count (2: the fixed count it had before, for comparison).
//
// BM_LargeFolderInBrowser: a folder of 50,000 small photos (64 x 48, hard links of one) opened
// in the editor's photo browser: the time to the first screen of thumbnails, and the peak of the
// editor's memory above the same editor showing an empty folder, while the thumbnails load and
// while the view is then scrolled to the end in twenty steps (goal: under 300 MB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "BenchPhoto.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "core/services/vx_registry.h"
#include "core/ui/QtUiPoster.h"
#include "editor/browsers/Browsers.h"
#include "editor/browsers/PhotoBrowser.h"
#include "editor/mainwindow/Main.h"
#include "editor/thumbnails/PhotoThumbnails.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/ExifThumbnail.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Resample.h"
#include "platform/testkit/ScratchDir.h"

namespace {

using namespace lumetra;
namespace fs = std::filesystem;

constexpr int kPhotos = 500;
constexpr int kScreenful = 20;  // 4 x 5 thumbnails of 140 x 110 in a usual browser

// The bench's own folder for the photos, removed when it ends.
const test::TScratchDir benchFolder("lumetra-browsersbench");

fs::path MakeFolder(bool withPreview) {
  const fs::path d = benchFolder / (withPreview ? "camera" : "bare");
  fs::create_directories(d);
  std::string first = MakeBenchPhoto((d / "photo0000.jpg").string(), 4000, 3000);
  if (withPreview) {
    const TBitmap32 picture = LoadPicture(first);
    const std::vector<TJpegMarker> markers = {
        {0xE1, MakeExifBlock(1, EncodeJpeg(Resize(picture, 160, 120, TResamplerKind::Linear), 90))}};
    SavePictureJpeg(first, picture, 90, markers);
  }
  {
    for (int i = 1; i < kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%04d.jpg", i);
      std::error_code ec;
      fs::create_hard_link(first, d / name, ec);
      if (ec) fs::copy_file(first, d / name, fs::copy_options::overwrite_existing);
    }
  }
  return d;
}

fs::path Folder(bool withPreview) {
  static const fs::path camera = MakeFolder(true), bare = MakeFolder(false);
  return withPreview ? camera : bare;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_FolderThumbnails(benchmark::State& state) {
  const fs::path dir = Folder(state.range(0) != 0);
  const int workers = state.range(1) > 0 ? int(state.range(1)) : PhotoThumbnailThreads();
  std::vector<TPhotoThumbnailLoader::TRequest> requests;
  for (int i = 0; i < kPhotos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%04d.jpg", i);
    requests.push_back({i, (dir / name).string()});
  }
  QObject context;
  double firstScreen = 0, all = 0, longestBlock = 0, longestBlockCpu = 0;
  for (auto _ : state) {
    int delivered = 0, screen = 0;
    QElapsedTimer clock;
    std::vector<QIcon> icons(kPhotos);
    TPhotoThumbnailLoader loader(
        QtUiPoster(&context),
        [&](std::uint64_t, int index, QImage picture) {
          // What the browser does with a thumbnail on the user-interface thread.
          icons[std::size_t(index)] = QIcon(QPixmap::fromImage(picture));
          ++delivered;
          if (index < kScreenful) ++screen;
          if (screen == kScreenful && firstScreen == 0) firstScreen = clock.nsecsElapsed() / 1e9;
        },
        workers, 140, 110);
    firstScreen = 0;
    clock.start();
    loader.Start(requests);
    while (delivered < kPhotos) {
      // The wall time of one pass of the event loop, and the processor time this thread spent in
      // it (the machine may be shared: the second does not count time others took).
      QElapsedTimer step;
      step.start();
      const double cpu0 = ThreadCpuMs();
      QCoreApplication::processEvents();
      longestBlock = std::max(longestBlock, step.nsecsElapsed() / 1e6);
      longestBlockCpu = std::max(longestBlockCpu, ThreadCpuMs() - cpu0);
      if (delivered < kPhotos) ::usleep(1000);
    }
    all = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(all);
  }
  state.counters["cores"] = double(std::thread::hardware_concurrency());
  state.counters["workers"] = workers;
  state.counters["first_screen_s"] = firstScreen;
  state.counters["all_s"] = all;
  state.counters["longest_ui_block_ms"] = longestBlock;
  state.counters["longest_ui_block_cpu_ms"] = longestBlockCpu;
}
BENCHMARK(BM_FolderThumbnails)
    ->ArgsProduct({{1, 0}, {0, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One thumbnail on one thread: decode at a reduced scale and fit.
void BM_OneThumbnail(benchmark::State& state) {
  const std::string path = (Folder(state.range(0) != 0) / "photo0000.jpg").string();
  for (auto _ : state) benchmark::DoNotOptimize(LoadPhotoThumbnail(path, 140, 110));
}
BENCHMARK(BM_OneThumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The resident memory of this process in bytes.
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

class TQuietNotifier : public INotifier {
 public:
  int ShowMessageBox(const std::string&, int) override { return IDOK; }
};

constexpr int kLargeFolder = 50000;

fs::path LargeFolder() {
  static const fs::path d = [] {
    const fs::path dir = benchFolder / "large";
    fs::create_directories(dir);
    const std::string first = MakeBenchPhoto((dir / "photo00000.jpg").string(), 64, 48);
    for (int i = 1; i < kLargeFolder; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%05d.jpg", i);
      std::error_code ec;
      fs::create_hard_link(first, dir / name, ec);
      if (ec) fs::copy_file(first, dir / name, fs::copy_options::overwrite_existing);
    }
    return dir;
  }();
  return d;
}

void BM_LargeFolderInBrowser(benchmark::State& state) {
  const fs::path large = LargeFolder();
  const fs::path empty = benchFolder / "empty";
  fs::create_directories(empty);
  TQuietNotifier notifier;
  SetNotifier(&notifier);
  TSlideShow show;
  TSettingsFile settings{benchFolder / "Lumetra.conf"};
  double firstScreen = 0, peakAbove = 0, baseline = 0;
  {
    auto form = std::make_unique<TMainForm>(show, settings);
    form->resize(1600, 1000);
    form->show();
    QCoreApplication::processEvents();
    TPhotoBrowser& photos = form->Browsers()->Photos();
    QListWidget* browser = photos.Browser;
    double peak = 0;
    const auto pass = [&] {
      QCoreApplication::processEvents();
      peak = std::max(peak, ResidentBytes());
      ::usleep(1000);
    };
    const auto settle = [&] {
      QElapsedTimer t;
      t.start();
      while (photos.PendingThumbnails() > 0 && t.elapsed() < 600000) pass();
      for (int i = 0; i < 50; ++i) pass();
    };
    // The pictures of every item on the screen differ from the waiting picture.
    QIcon waiting;
    const auto screenDrawn = [&] {
      const QRect screen = browser->viewport()->rect();
      for (int i = 1; i < browser->count(); ++i) {
        const QRect r = browser->visualItemRect(browser->item(i));
        if (r.top() >= screen.bottom()) break;
        if (r.intersects(screen) && browser->item(i)->icon().cacheKey() == waiting.cacheKey()) return false;
      }
      return true;
    };
    photos.OpenFolder(empty.string(), TPhotoBrowser::FromOther);
    settle();
    baseline = ResidentBytes();
    for (auto _ : state) {
      QElapsedTimer clock;
      clock.start();
      peak = 0;
      photos.OpenFolder(large.string(), TPhotoBrowser::FromOther);
      waiting = browser->item(1)->icon();
      while (!screenDrawn() && clock.elapsed() < 600000) pass();
      firstScreen = clock.nsecsElapsed() / 1e9;
      state.SetIterationTime(firstScreen);
      settle();
      for (int step = 1; step <= 20; ++step) {
        browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum() * step / 20);
        QElapsedTimer t;
        t.start();
        while (!screenDrawn() && t.elapsed() < 600000) pass();
      }
      settle();
      peakAbove = peak - baseline;
    }
    state.counters["items"] = browser->count();
  }
  SetNotifier(nullptr);
  state.counters["first_screen_s"] = firstScreen;
  state.counters["peak_mb_above_empty"] = peakAbove / 1e6;
}
BENCHMARK(BM_LargeFolderInBrowser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
