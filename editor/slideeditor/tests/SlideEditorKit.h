// A small project for the slide editor's tests: a photo on disk, slides with captions, and
// helpers that paint the editor's canvas and the slide drawing's picture of a slide.
#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "core/ui/testkit/WaitFor.h"
#include "editor/slideeditor/SlideEditor.h"
#include "platform/pictures/PictureWriter.h"
#include "platform/testkit/ScratchDir.h"

namespace lumetra::test {

// Answers every box with Answer and records the texts, while it lives.
class TAnsweringNotifier : public INotifier {
 public:
  explicit TAnsweringNotifier(int answer = IDYES) : Answer(answer) { SetNotifier(this); }
  ~TAnsweringNotifier() override { SetNotifier(nullptr); }
  int ShowMessageBox(const std::string& text, int) override {
    Messages.push_back(text);
    return Answer;
  }
  int Answer;
  std::vector<std::string> Messages;
};

// A fresh folder of its own, removed when the test program ends.
inline std::filesystem::path FreshFolder(const std::string& name) {
  return ProcessScratchFolder("lumetra_slideeditor_" + name);
}

// A photo of width x height with a colour ramp and a few hard edges.
inline std::string WritePhoto(const std::filesystem::path& folder, const std::string& name, int width,
                              int height) {
  TBitmap32 b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.SetPixel(x, y,
                 Color32(std::uint8_t(x * 255 / width), std::uint8_t(y * 255 / height),
                         std::uint8_t(((x / 40 + y / 40) % 2) ? 200 : 40)));
  const std::string path = (folder / name).string();
  SavePicturePng(path, b);
  return path;
}

inline std::unique_ptr<TTextObject> Caption(const std::string& text, int alignment, int left, int top,
                                            int size) {
  auto t = std::make_unique<TTextObject>();
  t->Text = text;
  t->FontName = "DejaVu Sans";
  t->AlignH = std::uint8_t(alignment);
  t->L = left;
  t->T = top;
  t->H = size;
  t->Color2 = 0xFFFFEE00u;
  t->Contur = true;
  t->CnW = 3;
  t->CnColor = 0xFF102030u;
  return t;
}

// A 16:9 project: slide 0 a photo on a gradient with two captions, slide 1 a photo that is
// missing, slide 2 no picture at all.
class TEditorProject {
 public:
  explicit TEditorProject(const std::string& name) : Folder(FreshFolder(name)) {
    Show.Renderer = &Renderer;
    Show.ScreenProportion = 2;
    Photo = WritePhoto(Folder, "photo.png", 600, 400);
    Show.AddImageFile(Photo);
    TSlide& s0 = *Show.GetSlide(0);
    auto bg = std::make_unique<TBackgroundObject>();
    bg->FillStyle = 1;
    bg->FillColor1 = 0x00336699;
    bg->FillColor2 = 0x00FFEEDD;
    bg->GradientStyle = 10;
    s0.Objects.insert(s0.Objects.begin(), std::move(bg));
    s0.AddObject(Caption("Привет, мир", 2, 0, 40, 90));
    s0.AddObject(Caption("[&SlideNum] / [&SlideCount]", 3, 120, 700, 60));

    const std::string missing = WritePhoto(Folder, "gone.png", 64, 64);
    Show.AddImageFile(missing);
    std::filesystem::remove(missing);

    auto empty = std::make_unique<TSlide>();
    empty->Name = "empty";
    Show.AddSlide(std::move(empty));
  }
  ~TEditorProject() { std::filesystem::remove_all(Folder); }

  std::filesystem::path Folder;
  TSlideRenderer Renderer;
  TSlideShow Show;
  std::string Photo;
};

// The editor's canvas as the view paints it at 100 %: black under the layers.
inline TBitmap32 PaintEditorCanvas(const TSlideEditor& editor) {
  const TLayerCollection& l = editor.View.Layers;
  TBitmap32 out(l.CanvasWidth(), l.CanvasHeight());
  out.Clear(0xFF000000u);
  l.Paint(out);
  return out;
}

// The slide drawing's picture of slide index at the canvas size, without the frame theme.
inline TBitmap32 RenderAtCanvasSize(TSlideShow& show, int index) {
  TBitmap32 out;
  const int h = ProportionHeight(show.ScreenProportion);
  show.RenderSlide(out, index, DesignCanvasWidth, h, false);
  return out;
}

}  // namespace lumetra::test
