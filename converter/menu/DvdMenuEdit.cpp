/*
 * Builds an editable DVD menu from a template slide, keeps it as a layer collection and draws it
 * as an opaque still for the DVD job. Load reads the template, and LoadSlide draws its objects
 * into View, takes the first two captions as title and button, then places the frame, button text
 * and picture in that order. Caption edits go through RenderCaption, which restores the layer when
 * rendering throws. Drags are amended in Resizing and finished in Released. DrawFunction copies
 * View so a later job is unaffected by further edits. Free helpers serve the menu pages: job menu,
 * template browser, duration limit and dialog filters.
 */
#include "converter/menu/DvdMenuEdit.h"

#include <algorithm>
#include <cmath>

#include "converter/vx_video.h"
#include "core/drawing/vx_SlideDraw_Lumetra.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "platform/pictures/PictureLoader.h"

namespace lumetra {

namespace {

// A copy of every layer of view (captions with their rendered bitmaps).
std::unique_ptr<TLayerCollection> CopyView(const TLayerCollection& view) {
  // Layers are added in the same order as in view, so an index from view.IndexOf names the same
  // layer in the copy; DrawFunction relies on this.
  auto copy = std::make_unique<TLayerCollection>(view.CanvasWidth(), view.CanvasHeight());
  copy->CanvasBitmap() = view.CanvasBitmap();
  for (int i = 0; i < view.Count(); ++i) {
    const TBitmapLayer* l = view.Layer(i);
    // Captions are copied whole so their text and font fields survive; any other layer becomes a
    // plain TBitmapLayer with its drawing fields copied.
    if (const auto* s = dynamic_cast<const TstrLayer*>(l)) {
      copy->Add(std::unique_ptr<TBitmapLayer>(std::make_unique<TstrLayer>(*s)));
      continue;
    }
    auto c = std::make_unique<TBitmapLayer>();
    c->Location = l->Location;
    c->Tag = l->Tag;
    c->Visible = l->Visible;
    c->Bitmap = l->Bitmap;
    c->Resampler = l->Resampler;
    c->DrawMode = l->DrawMode;
    copy->Add(std::move(c));
  }
  return copy;
}

// Example: a 720x480 frame and a 1600x900 canvas give scale min(0.45, 0.533) = 0.45, so w = 720
// and h = 405; left is 0 and top is round(37.5) = 38, so area is {0, 38, 720, 443}.
TBitmap32 DrawView(const TLayerCollection& view, const TBitmapLayer* button, int width, int height,
                   TFloatRect& caption) {
  caption = {};
  // Zero or negative sizes still give a 1x1 bitmap.
  TBitmap32 out(std::max(width, 1), std::max(height, 1));
  out.Clear(0xFF000000u);
  // The menu keeps its shape: fitted and centred, black bars where the frame is of another.
  TFloatRect area{0, 0, double(out.Width()), double(out.Height())};
  if (view.CanvasWidth() > 0 && view.CanvasHeight() > 0) {
    const double scale =
        std::min(double(out.Width()) / view.CanvasWidth(), double(out.Height()) / view.CanvasHeight());
    const double w = view.CanvasWidth() * scale, h = view.CanvasHeight() * scale;
    // Less than a pixel short is no bar.
    const double left = out.Width() - w < 1 ? 0 : std::round((out.Width() - w) / 2);
    const double top = out.Height() - h < 1 ? 0 : std::round((out.Height() - h) / 2);
    // A side with no bar takes the frame's full extent, so rounding w or h cannot leave a
    // one-pixel strip.
    area = {left, top, left ? left + std::round(w) : out.Width(), top ? top + std::round(h) : out.Height()};
  }
  view.Paint(out, area);
  // The menu video has no transparency: what shows through is black.
  for (int y = 0; y < out.Height(); ++y) {
    TColor32* row = out.ScanLine(y);
    // Alpha is forced after painting because partly transparent layers leave partial alpha where
    // they were drawn.
    for (int x = 0; x < out.Width(); ++x) row[x] |= 0xFF000000u;
  }
  // The caption rectangle stays empty without a visible button; otherwise canvas coordinates are
  // scaled into area, e.g. a button Left of 600 with sx 0.45 becomes 0 + 270.
  if (button && button->Visible && view.CanvasWidth() > 0 && view.CanvasHeight() > 0) {
    const double sx = (area.Right - area.Left) / view.CanvasWidth(),
                 sy = (area.Bottom - area.Top) / view.CanvasHeight();
    const TFloatRect& r = button->Location;
    caption = {area.Left + r.Left * sx, area.Top + r.Top * sy, area.Left + r.Right * sx,
               area.Top + r.Bottom * sy};
  }
  return out;
}

double Height(const TFloatRect& r) {
  return r.Bottom - r.Top;
}

// Renders a caption with text, the whole caption's top-left corner at place(width, height) on
// the menu's canvas (a caption wider than a bitmap may be is drawn where it shows); false (and
// the layer as it was) when it cannot be drawn.
bool RenderCaption(TstrLayer& layer, const std::string& text, const TLayerCollection& view,
                   const std::function<TFloatPoint(int, int)>& place) {
  // Snapshot taken so that a throwing render can put back the text, bitmap, text sizes, part and
  // location.
  TstrLayer before(layer);
  try {
    layer.Text = text;
    layer.SourceText = text;
    RenderCaptionAt(layer, view.CanvasWidth(), view.CanvasHeight(), place);
    return true;
  } catch (const std::exception&) {
    layer.Text = before.Text;
    layer.SourceText = before.SourceText;
    layer.Bitmap = before.Bitmap;
    layer.TextWidth = before.TextWidth;
    layer.TextHeight = before.TextHeight;
    layer.Part = before.Part;
    layer.Location = before.Location;
    return false;
  }
}

TFloatPoint TopLeft(const TFloatRect& r) {
  return {r.Left, r.Top};
}

// Keeps the centre of the whole caption as it was.
std::function<TFloatPoint(int, int)> AboutCentre(const TstrLayer& layer) {
  // The old rectangle is captured when the function is made, before rendering changes the layer,
  // so the new caption is centred on where the old one stood.
  return [old = WholeCaptionRect(layer)](int w, int h) { return TopLeft(KeepMenuCentre(old, w, h)); };
}

}  // namespace

bool TDvdMenuEdit::Load(const std::string& name, const TSlideShow& show, std::string& error) {
  error.clear();
  int canvasH = 0;
  std::unique_ptr<TSlide> slide;
  std::string why;
  if (DvdTemplateExists(name)) LoadDvdTemplate(name, canvasH, slide, why);
  // A missing template leaves slide null; a filled why means the template was read with a problem.
  // Both fail without touching the menu.
  if (!slide || !why.empty()) {
    error = MSG_TEMP_NO_LOAD1;
    return false;
  }
  try {
    LoadSlide(*slide, canvasH, show);
  } catch (const std::exception& e) {
    error = MSG_TEMP_NO_LOAD1 + "\r\n" + e.what();
    return false;
  }
  TemplateName = name;
  return true;
}

void TDvdMenuEdit::LoadSlide(TSlide& slide, int canvasH, const TSlideShow& show) {
  // The menu's own settings first: the frame is drawn with them.
  int duration = 30, index = 0, frameWidth = 10;
  bool frameShown = true;
  TColor frameColor = 0xFFFFFF;
  std::string music, pictureFile, background;
  // A later menu object overrides an earlier one, while the first picture and the first background
  // found are kept. Duration is clamped to 1..65535 and frame width to 1..100.
  for (int i = 0; i < slide.GetObjectCount(); ++i) {
    const TSlideObject* o = slide.GetObject(i);
    if (const auto* m = dynamic_cast<const TDVDMenuObject*>(o)) {
      duration = std::clamp(m->Duration, 1, 65535);
      index = m->IndexSlide;
      frameShown = m->BorderChapter;
      frameColor = m->BorderChapterColor;
      frameWidth = std::clamp(m->BorderChapterWidth, 1, 100);
      music = m->MusicFileName;
    } else if (const auto* p = dynamic_cast<const TImageObject*>(o)) {
      if (pictureFile.empty()) pictureFile = p->FileName;
    } else if (const auto* b = dynamic_cast<const TBackgroundObject*>(o)) {
      if (background.empty()) background = b->PictureName;
    }
  }
  // -1 means the picture comes from PictureFile; anything else outside the show becomes slide 0,
  // e.g. index 5 in a 3-slide show.
  if (index >= show.GetSlideCount()) index = 0;
  if (index < -1) index = 0;

  // The slide drawn as the editor draws it, with the menu's frame as the picture border (always
  // made, so that it can be shown later).
  TSlideShow frame;
  // This show only carries the frame settings into the drawing as its picture border.
  frame.ImageBorder = true;
  frame.ImageBorderColor = frameColor;
  frame.ImageBorderWidth = frameWidth;
  TSlideView view;
  view.Width = DesignCanvasWidth;
  view.Height = canvasH;
  view.DecodeForCanvas = true;
  PrepareSlideView(view, canvasH, &frame, &slide);
  DrawSlideObjects(view, &frame, &slide, nullptr, true, show.GetSlideCount());

  // Captions past the second are neither title nor button.
  View = std::move(view.Layers);
  TitleLayer = ChapterLayer = nullptr;
  for (int i = 0; i < View.Count(); ++i)
    if (auto* s = dynamic_cast<TstrLayer*>(View.Layer(i))) {
      if (!TitleLayer)
        TitleLayer = s;
      else if (!ChapterLayer)
        ChapterLayer = s;
    }
  Duration = duration;
  PictureIndex = index;
  FrameShown = frameShown;
  FrameColor = frameColor;
  FrameWidth = frameWidth;
  Music = music;
  PictureFile = pictureFile;
  Background = background;
  // The frame is placed before the picture arrives; SetPicture places it again around the fitted
  // picture.
  PlaceFrame();
  SetButtonText(show.GetProjectName());
  // With -1 the picture layer keeps what the template drew.
  if (PictureIndex >= 0) SetPicture(MenuSlidePicture(show, PictureIndex));
}

void TDvdMenuEdit::PlaceFrame() {
  PlaceMenuFrame(View, FrameShown, FrameColor, FrameWidth);
}

void TDvdMenuEdit::SetPicture(TBitmap32 picture) {
  ApplyMenuPicture(View, std::move(picture), FrameShown, FrameColor, FrameWidth);
}

bool TDvdMenuEdit::SetBackground(const std::string& file) {
  // The background layer is found by tag -1; without it, or when loading fails or gives an empty
  // picture, the layer and Background stay unchanged.
  TBitmapLayer* layer = View.FindByTag(kMenuBackgroundTag);
  if (!layer) return false;
  TBitmap32 b;
  try {
    if (!LoadPictureFile(file, View.CanvasWidth(), View.CanvasHeight(), b) || b.Empty()) return false;
  } catch (const std::exception&) {
    return false;
  }
  layer->Bitmap = std::move(b);
  layer->Location = View.CanvasRect();
  layer->DrawMode = TDrawMode::Opaque;
  Background = file;
  return true;
}

bool TDvdMenuEdit::SetTitleText(const std::string& text) {
  // False when there is no title layer or the text is the same, so nothing is rendered needlessly.
  if (!TitleLayer || TitleLayer->Text == text) return false;
  return RenderCaption(*TitleLayer, text, View, AboutCentre(*TitleLayer));
}

bool TDvdMenuEdit::SetButtonText(const std::string& text) {
  if (!ChapterLayer || ChapterLayer->Text == text) return false;
  // Taken before rendering, since RenderCaption moves the layer.
  const TFloatRect old = WholeCaptionRect(*ChapterLayer);
  if (!RenderCaption(*ChapterLayer, text, View, AboutCentre(*ChapterLayer))) return false;
  bool shrunk = false;
  const TFloatRect r = PlaceMenuButtonCaption(old, ChapterLayer->TextWidth, ChapterLayer->TextHeight,
                                              View.CanvasWidth(), View.CanvasHeight(), shrunk);
  const auto at = [&](int, int) { return TopLeft(r); };
  if (shrunk) {
    // The height of the whole caption in the bitmap's scale.
    const double part = ChapterLayer->Bitmap.Height(), whole = ChapterLayer->TextHeight;
    ChapterLayer->ScaleFont(whole > 0 ? Height(r) * part / whole : Height(r));
    RenderCaption(*ChapterLayer, text, View, at);
  }
  // A partial caption is rendered again at r's corner; a whole one has its picture stretched into
  // r.
  if (ChapterLayer->Partial())
    RenderCaption(*ChapterLayer, text, View, at);
  else
    ChapterLayer->Location = r;
  return true;
}

// The button caption is fitted into the safe area without keeping its aspect; other layers keep
// their aspect. Dragging the picture moves the frame with it.
void TDvdMenuEdit::Resizing(TBitmapLayer* layer, const TFloatRect& old, TFloatRect& rect, TMenuDrag drag) {
  if (!layer) return;
  if (layer == ChapterLayer) {
    rect = FitMenuLayer(drag, old, rect, View.CanvasWidth(), View.CanvasHeight());
    ChapterLayer->Alignment = 3;
    return;
  }
  rect = KeepMenuAspect(drag, old, rect);
  if (layer->Tag == kMenuPictureTag && !dynamic_cast<TstrLayer*>(layer)) {
    if (TBitmapLayer* frame = View.FindByTag(kMenuFrameTag))
      frame->Location = MenuFrameRect(rect, FrameWidth);
  } else if (auto* s = dynamic_cast<TstrLayer*>(layer)) {
    s->Alignment = 3;
  }
}

void TDvdMenuEdit::Released(TBitmapLayer* layer) {
  auto* s = dynamic_cast<TstrLayer*>(layer);
  if (!s || s->Bitmap.Empty()) return;
  // Both rectangles are taken before ScaleFont and rendering change the layer.
  const TFloatRect r = s->Location, whole = WholeCaptionRect(*s);
  s->ScaleFont(Height(r));
  RenderCaption(*s, s->Text, View, [&](int, int) { return TopLeft(whole); });
  // The caption stays where it was put; its picture is stretched into that place. One drawn
  // in part is drawn again where it now shows.
  if (!s->Partial()) s->Location = r;
}

bool TDvdMenuEdit::Selectable(const TBitmapLayer* layer) {
  // Excludes the background (-1) and frame (-2) layers.
  return layer && layer->Tag >= 0;
}

bool TDvdMenuEdit::OpensPictureChooser(const TBitmapLayer* layer) const {
  return layer && layer->Tag == kMenuPictureTag && !dynamic_cast<const TstrLayer*>(layer);
}

TDvdMenuDesign TDvdMenuEdit::Design() const {
  TDvdMenuDesign d;
  // A pointer into View: the design is valid only while this editor lives and View is not
  // replaced.
  d.View = &View;
  d.MenuDuration = Duration;
  d.PictureFile = PictureFile;
  d.PictureIndex = PictureIndex;
  d.BackgroundFile = Background;
  d.MusicFile = Music;
  d.FrameShown = FrameShown;
  d.FrameColor = FrameColor;
  d.FrameWidth = FrameWidth;
  return d;
}

TBitmap32 TDvdMenuEdit::Draw(int width, int height, TFloatRect& caption) const {
  return DrawView(View, ChapterLayer, width, height, caption);
}

TMenuDrawFn TDvdMenuEdit::DrawFunction() const {
  // The shared copy keeps the returned function usable after the editor changes or is destroyed;
  // the button is carried as an index because the pointer belongs to View.
  std::shared_ptr<const TLayerCollection> view = CopyView(View);
  const int button = ChapterLayer ? View.IndexOf(ChapterLayer) : -1;
  return [view, button](int width, int height, TFloatRect& caption) {
    return DrawView(*view, button >= 0 ? view->Layer(button) : nullptr, width, height, caption);
  };
}

TBitmap32 MenuSlidePicture(const TSlideShow& show, int index) {
  if (index < 0 || index >= show.GetSlideCount()) return {};
  try {
    // Any exception from drawing gives an empty picture rather than reaching the chooser.
    TSlide* slide = show.GetSlide(index);
    TSlideView view;
    const int h = ProportionHeight(show.ScreenProportion);
    view.Width = DesignCanvasWidth;
    view.Height = h;
    PrepareSlideView(view, h, &show, slide);
    // With its theme (laid over once, by the slide drawing itself).
    DrawSlideObjects(view, &show, slide, nullptr, true, show.GetSlideCount());
    TBitmap32 b(view.Layers.CanvasWidth(), view.Layers.CanvasHeight());
    b.Clear(0xFF000000u);
    view.Layers.Paint(b);
    return b;
  } catch (const std::exception&) {
    return {};
  }
}

void PlaceMenuFrame(TLayerCollection& view, bool frameShown, TColor frameColor, int frameWidth) {
  TBitmapLayer* picture = view.FindByTag(kMenuPictureTag);
  TBitmapLayer* frame = view.FindByTag(kMenuFrameTag);
  if (!picture || !frame) return;
  frame->Location = MenuFrameRect(picture->Location, frameWidth);
  // A 10x10 bitmap is enough: it is cleared to one colour and stretched over the frame rectangle.
  if (frame->Bitmap.Empty()) frame->Bitmap.SetSize(10, 10);
  frame->Bitmap.Clear(Color32FromWin(frameColor));
  frame->Visible = frameShown;
}

void ApplyMenuPicture(TLayerCollection& view, TBitmap32 picture, bool frameShown, TColor frameColor,
                      int frameWidth) {
  TBitmapLayer* layer = view.FindByTag(kMenuPictureTag);
  // An empty picture is ignored, so the previous picture and frame stay.
  if (!layer || picture.Empty()) return;
  const TFloatRect box = layer->Location;
  layer->Bitmap = std::move(picture);
  layer->Location = CalcFitRect(box, layer->Bitmap.Height(), layer->Bitmap.Width());
  PlaceMenuFrame(view, frameShown, frameColor, frameWidth);
}

TDvdMenu DvdJobMenu(const TDvdMenuEdit& menu, bool chosen) {
  TDvdMenu m;
  // An unloaded menu gives a DVD without a menu even when one was asked for.
  m.Chosen = chosen && menu.Loaded();
  if (!m.Chosen) return m;
  m.Duration = menu.Duration;
  m.Music = menu.Music;
  m.Title = menu.TitleLayer ? menu.TitleLayer->Text : std::string();
  m.ButtonCaption = menu.ChapterLayer ? menu.ChapterLayer->Text : std::string();
  m.Draw = menu.DrawFunction();
  return m;
}

TTemplateChoice TemplatesBrowserChoice(int selected, int count) {
  // Item 0 is "no menu": with count 5, selected 0 gives NoMenu, 3 gives Template, and -1 or 5
  // gives None.
  if (selected < 0 || selected >= count) return TTemplateChoice::None;
  return selected == 0 ? TTemplateChoice::NoMenu : TTemplateChoice::Template;
}

bool DeleteTemplateEnabled(int selected) {
  return selected > 0;
}

int MenuDurationLimit(int screenProportion) {
  const TVideo presets(screenProportion);
  // Starts at the same 65535 that LoadSlide clamps Duration to; presets whose bitrate divided by
  // 1000 is zero are skipped. Example: limits of 40 and 25 give 25.
  int limit = 65535;
  for (int i = 0; i < presets.PresetCount(okDVD); ++i) {
    const int rate = presets.GetPreset(okDVD, i).VideoBitrate / 1000;
    if (rate > 0) limit = std::min(limit, MaxDvdMenuSeconds(rate));
  }
  return limit;
}

std::vector<std::string> MenuPicturePatterns() {
  std::vector<std::string> patterns;
  for (const TPictureExtension& e : PictureExtensions()) {
    // Recognised, but drawn as the placeholder: nothing on this system reads them.
    if (e.Format == TPictureFormat::Unknown) continue;
    patterns.push_back("*" + std::string(e.Extension));
  }
  return patterns;
}

std::string MenuPictureFilter() {
  return FileDialogFilter(CAPTION_IMG_FILTER, MenuPicturePatterns());
}

std::string MenuMusicFilter() {
  // A fixed list, independent of the picture extensions.
  return FileDialogFilter(CAPTION_MUS_FILTER, {"*.mp3", "*.wma", "*.wav", "*.wave", "*.ogg", "*.flac"});
}

}  // namespace lumetra
