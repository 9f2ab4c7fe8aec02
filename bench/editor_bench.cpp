// The editor's timeline with a 1000-slide project: opening the project up to the first painted
// timeline (goal: under 300 ms), and one scroll step of the timeline repainted (goal: under
// 8 ms per frame; only the visible cells are painted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "core/services/vx_registry.h"
#include "editor/mainwindow/Main.h"
#include "platform/testkit/ScratchDir.h"

namespace {

using namespace lumetra;

class TQuietNotifier : public INotifier {
 public:
  int ShowMessageBox(const std::string&, int) override { return IDOK; }
};

// The bench's own folder (the project, the settings, the editor's file type), removed when it
// ends.
const test::TScratchDir benchFolder("lumetra-editorbench");

// 1000 slides, each with a picture and a caption, as a user's project holds them.
std::string LargeProject() {
  static const std::string path = [] {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<LumetraProject><Settings>"
        "<ScreenProportion>2</ScreenProportion></Settings>\r\n";
    for (int i = 0; i < 1000; ++i) {
      text += "<Slide><Name>IMG_" + std::to_string(1000 + i) + ".jpg</Name><Effect>" +
              std::to_string(i % 40) +
              "</Effect><CountObjects>1</CountObjects><Object0><Type>2</Type><FileName>/photos/IMG_" +
              std::to_string(1000 + i) + ".jpg</FileName></Object0></Slide>\r\n";
    }
    text += "</LumetraProject>\r\n";
    const std::string p = benchFolder / "large.qpz";
    test::WriteFileBytes(p, text);
    return p;
  }();
  return path;
}

struct TEditor {
  TQuietNotifier notifier;
  TSlideShow show;
  TSettingsFile settings{benchFolder / "Lumetra.conf"};
  std::unique_ptr<TMainForm> form;
  TEditor() {
    SetNotifier(&notifier);
    form = std::make_unique<TMainForm>(show, settings);
    form->resize(1600, 1000);
    form->show();
    QCoreApplication::processEvents();
  }
  ~TEditor() {
    form.reset();
    SetNotifier(nullptr);
  }
  // Paints the timeline's visible part as it is shown.
  void PaintTimeline(QImage& target) {
    QWidget* viewport = form->Timeline()->viewport();
    viewport->render(&target, QPoint(), QRegion(viewport->rect()), QWidget::DrawWindowBackground);
  }
};

void BM_OpenLargeProjectToFirstPaint(benchmark::State& state) {
  TEditor editor;
  const std::string path = LargeProject();
  QImage target(editor.form->Timeline()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    editor.form->OpenProject(path);
    editor.PaintTimeline(target);
    benchmark::DoNotOptimize(target.constBits());
    state.PauseTiming();
    editor.form->Timeline()->Clear();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["slides"] = editor.show.GetSlideCount();
}
BENCHMARK(BM_OpenLargeProjectToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ScrollTimelineRepaint(benchmark::State& state) {
  TEditor editor;
  editor.form->OpenProject(LargeProject());
  TVideoLine* line = editor.form->Timeline();
  // Every cell with a drawn thumbnail, as after the worker is done.
  QImage thumb(line->FrameWidth(), line->FrameHeight(), QImage::Format_ARGB32_Premultiplied);
  thumb.fill(QColor(90, 120, 160));
  for (int i = 0; i < line->FrameCount(); ++i) {
    line->Model().Cell(i).Picture = thumb;
    line->Model().Cell(i).PicturePending = false;
  }
  QImage target(line->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    // One wheel notch further along the strip, then the visible part painted.
    int pos = (step++ * 120) % std::max(1, line->Model().MaxScroll());
    line->Model().SetScroll(pos);
    editor.PaintTimeline(target);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["visible_px"] = line->viewport()->width();
}
BENCHMARK(BM_ScrollTimelineRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The editor registers its file type for the user; here into the bench's own folder.
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(benchFolder / "share"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
