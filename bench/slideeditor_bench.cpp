// The slide editor's canvas while an object is dragged: a 16:9 slide with a 24-megapixel photo
// and three captions in a 1920 x 1080 view, one drag step moved and repainted (goal: under
// 16 ms per move, at 100 % and at 2000 %; only the visible part of the canvas is painted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include "BenchPhoto.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "editor/slideeditor/SlideEditor.h"
#include "platform/testkit/ScratchDir.h"
#include "widgets/LayerView.h"

namespace {

using namespace lumetra;

class TQuietNotifier : public INotifier {
 public:
  int ShowMessageBox(const std::string&, int) override { return IDYES; }
};

std::string Photo24Mp() {
  static const std::string path = [] {
    return MakeBenchPhoto(test::KeptScratchFolder("lumetra-bench-slideeditor") + "/photo24mp.jpg", 6000,
                          4000);
  }();
  return path;
}

struct TDragBench {
  TQuietNotifier notifier;
  TSlideRenderer renderer;
  TSlideShow show;
  std::unique_ptr<TSlideEditor> editor;
  TLayerView view;

  TDragBench() {
    SetNotifier(&notifier);
    show.Renderer = &renderer;
    show.ScreenProportion = 2;  // 16:9, a 1600 x 900 canvas
    show.AddImageFile(Photo24Mp());
    TSlide& s = *show.GetSlide(0);
    const char* texts[] = {"Лето у моря", "Summer by the sea", "[&SlideNum] / [&SlideCount]"};
    for (int i = 0; i < 3; ++i) {
      auto t = std::make_unique<TTextObject>();
      t->Text = texts[i];
      t->FontName = "DejaVu Sans";
      t->AlignH = 3;
      t->L = 100 + 150 * i;
      t->T = 80 + 250 * i;
      t->H = 110;
      t->Color2 = 0xFFFFFFFFu;
      t->Contur = true;
      t->CnW = 3;
      t->CnColor = 0xFF202020u;
      s.AddObject(std::move(t));
    }
    editor = std::make_unique<TSlideEditor>(show);
    editor->OpenSlide(0);
    view.SetLayers(&editor->View.Layers);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(1920, 1080);
    view.show();
    QApplication::processEvents();
  }
  ~TDragBench() { SetNotifier(nullptr); }
};

// One drag step: the selected object moves by a few pixels and the view repaints what it shows.
void DragAndRepaint(benchmark::State& state, bool picture) {
  TDragBench b;
  const double scale = double(state.range(0)) / 100;
  TBitmapLayer* target = picture ? b.editor->PictureLayer() : b.editor->Captions()[1];
  b.editor->Select(target);
  b.view.Select(target);
  int moves = 0;
  b.view.Frame.OnResizing = [&](const TFloatRect& s, TFloatRect& r, TDragState d) {
    ++moves;
    b.editor->Resizing(s, r, d);
  };
  // Zoomed about the object's top-left corner, so that it stays in sight.
  const TFloatRect at = target->Location;
  b.view.SetScale(1);
  const TFloatPoint corner = b.view.Geometry().CanvasToView({at.Left + 20, at.Top + 20});
  b.view.ZoomAt(scale, QPointF(corner.X, corner.Y));
  // The drag as the mouse makes it: a press on the object, moves, each painted before the next.
  QWidget* vp = b.view.viewport();
  auto send = [vp](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, vp->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  const QPointF grip(corner.X, corner.Y);
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  QApplication::processEvents();
  int step = 0;
  for (auto _ : state) {
    step = (step + 1) % 8;
    send(QEvent::MouseMove, grip + QPointF(step * 3, step * 2), Qt::LeftButton);
    QApplication::processEvents();
  }
  send(QEvent::MouseButtonRelease, grip, Qt::NoButton);
  if (moves == 0) state.SkipWithError("the drag did not move the object");
  state.counters["scale_percent"] = double(state.range(0));
}

void BM_DragPicture(benchmark::State& state) {
  DragAndRepaint(state, true);
}
void BM_DragCaption(benchmark::State& state) {
  DragAndRepaint(state, false);
}
BENCHMARK(BM_DragPicture)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragCaption)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
