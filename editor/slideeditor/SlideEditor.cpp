#include "editor/slideeditor/SlideEditor.h"

#include <algorithm>
#include <filesystem>

#include "core/lang/NamedTexts.h"
#include "core/services/Notifier.h"
#include "core/templates/vx_Templates.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Colors.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

TFloatRect Grown(const TFloatRect& r, double b) {
  return {r.Left - b, r.Top - b, r.Right + b, r.Bottom + b};
}

// The durations' spin edits hold seconds in this range.
double ClampInterval(double seconds) {
  return std::clamp(seconds, 0.3, 65000.0);
}

}  // namespace

TSlideEditor::TSlideEditor(TSlideShow& show) : Show(show) {
  // Pictures are decoded for the canvas: the editor shows them at any zoom.
  View.DecodeForCanvas = true;
}

TSlide* TSlideEditor::EditedSlide() const {
  return TemplateSlide ? TemplateSlide.get() : Show.GetSlide(SlideIndex);
}

bool TSlideEditor::OpenSlide(int index) {
  TSlide* slide = Show.GetSlide(index);
  if (!slide) return false;
  TemplateSlide.reset();
  SlideIndex = index;
  LoadSlide(*slide);
  return true;
}

bool TSlideEditor::OpenTemplate(const std::string& name) {
  const bool isDefault = name == DefaultTemplateName;
  if (!SlideTemplateExists(name)) {
    ShowMessageBox(isDefault ? MSG_TEMP_NO_LOAD2 : MSG_TEMP_NO_LOAD1, MB_ICONERROR);
    return false;
  }
  int canvasH = 0;
  std::unique_ptr<TSlide> slide;
  std::string error;
  LoadSlideTemplate(name, canvasH, slide, error);
  // The canvas height sizes every bitmap of the editor: only a sensible one is used.
  if (!error.empty() || !slide || canvasH < MinTemplateCanvasHeight || canvasH > MaxTemplateCanvasHeight) {
    ShowMessageBox(error.empty() ? (isDefault ? MSG_TEMP_NO_LOAD2 : MSG_TEMP_NO_LOAD1) : error, MB_ICONERROR);
    return false;
  }
  TemplateName = name;
  TemplateSlide = std::move(slide);
  TemplateCanvasHeight = canvasH;
  SlideIndex = -1;
  LoadSlide(*TemplateSlide);
  // A template of more objects than a slide holds opens with its first ones, and says so.
  if (TemplateSlide->ObjectsCut)
    ShowMessageBox(WithSlideObjectLimit(MSG_TEMPLATE_OBJECTS_CUT) + "\r\n" + name, MB_ICONWARNING);
  return true;
}

void TSlideEditor::LoadSlide(TSlide& slide) {
  PictureFile.clear();
  PictureParams = {};
  Select(nullptr);

  SlideInterval = Show.SlideDisplayTime(slide) / 1000.0;
  EffectInterval = Show.SlideEffectTime(slide) / 1000.0;
  EffectIntervalEnabled = slide.Effect != CutEffectIndex;

  const bool tmpl = TemplateMode();
  PrepareSlideView(View, tmpl ? TemplateCanvasHeight : -1, &Show, &slide);
  DrawSlideObjects(View, &Show, &slide, &PictureParams, false, tmpl ? 0 : Show.GetSlideCount());

  const int bg = slide.IndexOfType(otBackground);
  if (const auto* b = bg >= 0 ? dynamic_cast<const TBackgroundObject*>(slide.GetObject(bg)) : nullptr)
    Background = *b;
  else
    Background = *Show.NewBackgroundObject();

  if (const TImageObject* image = slide.FirstImage()) {
    PictureDeleted = false;
    PictureFile = image->FileName;
    PictureStretch = image->Stretch;
    PictureUserPosition = image->UserPosition;
    PictureRect = {double(image->Left), double(image->Top), double(image->Left) + image->Width,
                   double(image->Top) + image->Height};
  } else {
    PictureDeleted = true;
    PictureStretch = PictureUserPosition = false;
    PictureRect = {};
  }
  ThemeEnabled = slide.Enabled;
  RefreshTexts();
  ReplacementFile.clear();
  SlideModified = BackgroundModified = false;
  Select(nullptr);
}

// ---------------------------------------------------------------------------------------
// Selection and the frame

TstrLayer* TSlideEditor::AsCaption(TBitmapLayer* layer) {
  return dynamic_cast<TstrLayer*>(layer);
}

std::vector<TstrLayer*> TSlideEditor::Captions() const {
  std::vector<TstrLayer*> out;
  for (int i = 0; i < View.Layers.Count(); ++i)
    if (TstrLayer* c = AsCaption(View.Layers.Layer(i))) out.push_back(c);
  return out;
}

void TSlideEditor::Select(TBitmapLayer* layer) {
  if (layer && (layer->Tag == ltBackground || layer->Tag == ltPictureBorder) && !AsCaption(layer))
    layer = nullptr;
  selected_ = layer;
}

void TSlideEditor::MarkCaptionFree(TstrLayer& caption) {
  caption.Alignment = 3;
}

void TSlideEditor::Resizing(const TFloatRect& start, TFloatRect& rect, TDragState state) {
  if (!selected_) return;
  SlideModified = true;
  if (TstrLayer* c = AsCaption(selected_)) {
    MarkCaptionFree(*c);
    if (state == TDragState::Move && c->Partial()) {
      // Only what showed is drawn: the caption is drawn again where it shows as it moves.
      if (!(dragStart_ == start)) {
        dragStart_ = start;
        const TFloatRect whole = WholeCaptionRect(*c);
        dragWholeStart_ = {whole.Left, whole.Top};
      }
      const TFloatPoint to{dragWholeStart_.X + rect.Left - start.Left,
                           dragWholeStart_.Y + rect.Top - start.Top};
      PlaceCaption(*c, [&](int, int) { return to; });
      rect = c->Location;
    }
    return;
  }
  if (selected_->Tag == ltPicture) {
    PictureStretch = false;
    PictureUserPosition = true;
    PictureRect = rect;
    if (TBitmapLayer* border = BorderLayer()) border->Location = Grown(rect, Show.ImageBorderWidth);
  }
}

void TSlideEditor::FrameReleased(TDragState state) {
  TstrLayer* c = SelectedCaption();
  if (!c || state == TDragState::Move || state == TDragState::None) return;
  // The frame stretched the old bitmap; the caption is drawn again at the size it shows.
  c->ScaleFont(c->Location.Height());
  RenderCaption(*c);
  SlideModified = true;
}

// ---------------------------------------------------------------------------------------
// Background and durations

void TSlideEditor::SetSlideInterval(double seconds) {
  SlideInterval = ClampInterval(seconds);
  BackgroundModified = true;
}

void TSlideEditor::SetEffectInterval(double seconds) {
  EffectInterval = ClampInterval(seconds);
  BackgroundModified = true;
}

void TSlideEditor::SetBackground(const TBackgroundObject& background) {
  Background = background;
  Background.GradientStyle = std::min<std::uint8_t>(Background.GradientStyle, 23);
  BackgroundModified = true;
  if (View.Layers.CanvasWidth() <= 0 || View.Layers.CanvasHeight() <= 0) return;
  DrawSlideBackground(View, &Show, EditedSlide(), &Background);
}

void TSlideEditor::SetThemeEnabled(bool enabled) {
  ThemeEnabled = enabled;
  SlideModified = true;
}

// ---------------------------------------------------------------------------------------
// Picture

void TSlideEditor::StretchPicture() {
  Select(nullptr);
  SlideModified = true;
  PictureStretch = true;
  PictureUserPosition = false;
  TBitmapLayer* p = PictureLayer();
  if (!p) return;
  p->Location = CalcCoverRect(View.Layers.CanvasRect(), p->Bitmap.Height(), p->Bitmap.Width());
  PictureRect = p->Location;
}

void TSlideEditor::CenterPicture() {
  Select(nullptr);
  SlideModified = true;
  PictureStretch = false;
  PictureUserPosition = false;
  TBitmapLayer* p = PictureLayer();
  if (!p) return;
  TBitmapLayer* border = BorderLayer();
  if (border) border->Visible = true;
  // The area the slide drawing fits an unplaced picture into.
  TFloatRect area = View.Layers.CanvasRect();
  if (Show.ImageBorder) area = Grown(area, -double(Show.ImageBorderWidth));
  area = {area.Left + Show.BorderWidth, area.Top + Show.BorderHeight, area.Right - Show.BorderWidth,
          area.Bottom - Show.BorderHeight};
  p->Location = CalcFitRect(area, p->Bitmap.Height(), p->Bitmap.Width());
  PictureRect = p->Location;
  if (!Show.ImageBorder) return;
  if (!border) {
    auto layer = std::make_unique<TBitmapLayer>();
    layer->Bitmap.SetSize(10, 10);
    layer->Bitmap.Clear(Color32FromWin(Show.ImageBorderColor));
    layer->Tag = ltPictureBorder;
    border = &View.Layers.Insert(View.Layers.IndexOf(p), std::move(layer));
  }
  border->Location = Grown(p->Location, Show.ImageBorderWidth);
}

std::string TSlideEditor::ReplacePicture(const std::string& file) {
  TBitmap32 picture;
  TPictureInfo info;
  try {
    // Decoded for the canvas it may cover at most.
    const TPictureWish wish = [&](int dw, int dh, int& wantW, int& wantH) {
      const TFloatRect r = CalcCoverRect(View.Layers.CanvasRect(), dh, dw);
      wantW = int(std::min(r.Width() + 1, 65535.0));
      wantH = int(std::min(r.Height() + 1, 65535.0));
    };
    picture = LoadPictureFor(file, wish, &info);
  } catch (const std::exception& e) {
    return MSG_NOT_FOUND_IMAGE_1 + "\r\n" + file + "\r\n" + e.what();
  }
  if (picture.Empty()) return MSG_NOT_FOUND_IMAGE_1 + "\r\n" + file;

  TBitmapLayer* p = PictureLayer();
  if (!p) {
    // A slide without a picture gets one just above its background.
    auto layer = std::make_unique<TBitmapLayer>();
    layer->Tag = ltPicture;
    const int bg = View.Layers.IndexOfTag(ltBackground);
    p = &View.Layers.Insert(bg + 1, std::move(layer));
    p->Location = View.Layers.CanvasRect();
  }
  const bool reselect = selected_ == p;
  p->Bitmap = std::move(picture);
  const int pw = p->Bitmap.Width(), ph = p->Bitmap.Height();
  if (PictureStretch && !PictureUserPosition) {
    p->Location = CalcCoverRect(View.Layers.CanvasRect(), ph, pw);
  } else if (PictureStretch || PictureUserPosition) {
    p->Location = CalcFitRect(p->Location, ph, pw);
  } else {
    // Where the slide drawing puts an unplaced picture, so the show looks as the editor.
    PictureDeleted = false;
    CenterPicture();
  }
  // The border follows the new picture, as the show will draw it.
  if (TBitmapLayer* border = BorderLayer()) border->Location = Grown(p->Location, Show.ImageBorderWidth);
  PictureFile = file;
  PictureParams = {};
  PictureParams.Width = info.DisplayWidth();
  PictureParams.Height = info.DisplayHeight();
  PictureParams.HasExif = info.HasExif;
  PictureParams.DateTime = info.DateTime;
  PictureParams.UserComment = info.Comment;
  PictureParams.Description = info.Description;
  PictureRect = p->Location;
  PictureDeleted = false;
  ReplacementFile = file;
  SlideModified = true;
  RefreshTexts();
  if (reselect) Select(p);
  return {};
}

bool TSlideEditor::DeletePicture() {
  if (ShowMessageBox(MSG_DEL_IMG_SLIDE, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
  if (selected_ && (selected_->Tag == ltPicture)) Select(nullptr);
  for (int i = View.Layers.Count() - 1; i >= 0; --i) {
    TBitmapLayer* l = View.Layers.Layer(i);
    if (!AsCaption(l) && (l->Tag == ltPicture || l->Tag == ltPictureBorder)) View.Layers.Delete(i);
  }
  PictureFile.clear();
  PictureParams = {};
  PictureDeleted = true;
  SlideModified = true;
  RefreshTexts();
  return true;
}

// ---------------------------------------------------------------------------------------
// Captions

std::string TSlideEditor::ExpandForSlide(const std::string& text) const {
  const TSlide* slide = EditedSlide();
  const std::string name = slide ? slide->Name : std::string();
  if (TemplateMode()) return ExpandTextFields(text, 0, 0, name, PictureFile, &PictureParams);
  return ExpandTextFields(text, SlideIndex, Show.GetSlideCount(), name, PictureFile, &PictureParams);
}

void TSlideEditor::RenderCaption(TstrLayer& caption, bool keepCentre) {
  caption.Text = ExpandForSlide(caption.SourceText);
  const TFloatRect old = WholeCaptionRect(caption);
  PlaceCaption(caption, [&](int w, int h) {
    if (!keepCentre) return TFloatPoint{old.Left, old.Top};
    const TFloatRect r = KeepCentre(old, w, h);
    return TFloatPoint{r.Left, r.Top};
  });
}

void TSlideEditor::PlaceCaption(TstrLayer& caption, const std::function<TFloatPoint(int, int)>& place) {
  try {
    // A caption wider than a bitmap may be is drawn where it shows on the canvas.
    RenderCaptionAt(caption, View.Layers.CanvasWidth(), View.Layers.CanvasHeight(), place);
  } catch (const std::exception&) {
    // beyond any bitmap: the caption keeps its last picture
  }
}

void TSlideEditor::RefreshTexts() {
  for (TstrLayer* c : Captions()) RenderCaption(*c);
}

bool TSlideEditor::SlideFull() const {
  // A background and a picture are counted whether or not the slide has them: saving may add them.
  return int(Captions().size()) + 2 >= MaxSlideObjects;
}

TstrLayer* TSlideEditor::AddCaption(const std::string& fontName) {
  if (SlideFull()) {
    ShowMessageBox(WithSlideObjectLimit(MSG_SLIDE_OBJECTS_FULL), MB_ICONWARNING);
    return nullptr;
  }
  auto layer = std::make_unique<TstrLayer>();
  TstrLayer& c = *layer;
  c.Alignment = 2;
  c.SourceText = c.Text = CAPTION_TEXT_DEF;
  c.FontName = fontName.empty() ? "Arial" : fontName;
  c.FontSize = NewCaptionFontSize;
  c.TextColor = 0xFFFFFFFFu;
  c.Shadow = true;
  c.Outline = true;
  c.OutlineWidth = 2.0f;
  c.OutlineColor = 0xFF7F7F7Fu;
  c.FontStyle = 0;
  // As the slide drawing gives a caption without a texture file.
  c.Texture.Clear(0xFFFFFFFFu);
  try {
    c.RenderText();
  } catch (const std::exception&) {
    return nullptr;
  }
  const int cw = View.Layers.CanvasWidth(), ch = View.Layers.CanvasHeight();
  const double left = (cw - c.TextWidth) / 2, top = (ch - c.TextHeight) / 2;
  c.Location = {left, top, left + c.TextWidth, top + c.TextHeight};
  View.Layers.Add(std::unique_ptr<TBitmapLayer>(std::move(layer)));
  Select(&c);
  SlideModified = true;
  return &c;
}

void TSlideEditor::DeleteCaption() {
  TstrLayer* c = SelectedCaption();
  if (!c) return;
  Select(nullptr);
  View.Layers.Delete(View.Layers.IndexOf(c));
  SlideModified = true;
}

bool TSlideEditor::ConfirmAutoTextEdit(TstrLayer& layer) {
  if (layer.Tag != ltAutoCaption || UpdatingControls) return true;
  const int r =
      ShowMessageBox(MSG_EDIT_AUTOTEXT_1 + "\r\n" + MSG_EDIT_AUTOTEXT_2, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (r != IDYES) return false;
  layer.Tag = 0;
  return true;
}

bool TSlideEditor::ChangeCaption(const std::function<void(TstrLayer&)>& change, bool confirm,
                                 bool keepCentre) {
  TstrLayer* c = SelectedCaption();
  if (!c || UpdatingControls) return false;
  if (confirm && !ConfirmAutoTextEdit(*c)) return false;
  change(*c);
  RenderCaption(*c, keepCentre);
  SlideModified = true;
  return true;
}

bool TSlideEditor::SetCaptionText(const std::string& text) {
  return ChangeCaption([&](TstrLayer& c) {
    MarkCaptionFree(c);
    c.SourceText = text;
  });
}

bool TSlideEditor::OrderCaption(bool up) {
  TstrLayer* c = SelectedCaption();
  if (!c) return false;
  const std::vector<TstrLayer*> all = Captions();
  const auto it = std::find(all.begin(), all.end(), c);
  const std::ptrdiff_t i = it - all.begin();
  const std::ptrdiff_t j = up ? i + 1 : i - 1;
  if (j < 0 || j >= std::ptrdiff_t(all.size())) return false;
  // Captions lie above the picture; they only change places with one another.
  View.Layers.Move(View.Layers.IndexOf(c), View.Layers.IndexOf(all[std::size_t(j)]));
  SlideModified = true;
  return true;
}

void TSlideEditor::AlignCaption(int alignment) {
  TstrLayer* c = SelectedCaption();
  if (!c || alignment < 0 || alignment > 3) return;
  c->Alignment = std::uint8_t(alignment);
  if (alignment == 3) {
    RenderCaption(*c);
  } else if (c->Partial()) {
    const TFloatRect r = AlignCaptionRect(WholeCaptionRect(*c), alignment, View.Layers.CanvasWidth());
    PlaceCaption(*c, [&](int, int) { return TFloatPoint{r.Left, r.Top}; });
  } else {
    c->Location = AlignCaptionRect(c->Location, alignment, View.Layers.CanvasWidth());
  }
  SlideModified = true;
}

bool TSlideEditor::RotateCaption(int angle) {
  angle = std::clamp(angle, -180, 180);
  TstrLayer* c = SelectedCaption();
  if (!c || c->Angle == angle) return false;
  return ChangeCaption([&](TstrLayer& l) { l.Angle = angle; }, true, true);
}

bool TSlideEditor::StepFontSize(bool up) {
  return ChangeCaption([&](TstrLayer& c) { c.FontSize = FontSizeStep(c.FontSize, up); });
}

bool TSlideEditor::SetCaptionTexture(const std::string& file) {
  TstrLayer* c = SelectedCaption();
  if (!c || !IsFile(file) || !ConfirmAutoTextEdit(*c)) return false;
  TBitmap32 texture;
  try {
    texture = LoadPicture(file);
  } catch (const std::exception&) {
    texture = {};
  }
  if (texture.Empty()) {
    ShowMessageBox(MSG_TEXTURE_NO_LOAD, MB_ICONWARNING);
    return false;
  }
  return ChangeCaption(
      [&](TstrLayer& l) {
        l.Texture = std::move(texture);
        l.TextureFileName = file;
      },
      false);
}

// ---------------------------------------------------------------------------------------
// Saving

std::unique_ptr<TBackgroundObject> TSlideEditor::BackgroundFromControls() const {
  return std::make_unique<TBackgroundObject>(Background);
}

void TSlideEditor::SaveSlide() {
  TSlide* slide = Show.GetSlide(SlideIndex);
  if (!slide || TemplateMode()) return;
  const int d = Round(SlideInterval * 1000);
  if (d != Show.DefaultInterval) slide->TimeInterval = d;
  const int e = Round(EffectInterval * 1000);
  if (e != Show.DefaultEffectInterval && slide->Effect != CutEffectIndex) slide->EffectInterval = e;

  auto fresh = BackgroundFromControls();
  const int bg = slide->IndexOfType(otBackground);
  const auto* own = bg >= 0 ? dynamic_cast<const TBackgroundObject*>(slide->GetObject(bg)) : nullptr;
  const auto fallback = Show.NewBackgroundObject();
  const TBackgroundObject& old = own ? *own : *fallback;
  if (fresh->FillStyle != old.FillStyle || BackgroundModified) {
    if (bg >= 0) slide->DeleteObject(bg);
    slide->Objects.insert(slide->Objects.begin(), std::move(fresh));
  }

  const std::size_t fileIndex = std::size_t(SlideIndex);
  const int imageIndex = slide->IndexOfType(otImage);
  if (auto* image = imageIndex >= 0 ? dynamic_cast<TImageObject*>(slide->GetObject(imageIndex)) : nullptr) {
    if (PictureDeleted) {
      slide->DeleteObject(imageIndex);
      if (fileIndex < Show.SlideFiles.size()) Show.SlideFiles[fileIndex].clear();
    } else {
      image->Stretch = PictureStretch;
      image->UserPosition = PictureUserPosition;
      if (!ReplacementFile.empty()) {
        if (slide->Name == BareFileName(image->FileName)) {
          slide->Name = BareFileName(ReplacementFile);
          SlideRenamed = true;
        }
        image->FileName = ReplacementFile;
        // File names on Linux are case-sensitive: the list keeps the name as it is.
        if (fileIndex < Show.SlideFiles.size()) Show.SlideFiles[fileIndex] = ReplacementFile;
      }
      if (PictureUserPosition) {
        image->Left = Round(PictureRect.Left);
        image->Top = Round(PictureRect.Top);
        image->Width = Round(PictureRect.Right - PictureRect.Left);
        image->Height = Round(PictureRect.Bottom - PictureRect.Top);
      }
    }
  } else if (!PictureDeleted && !ReplacementFile.empty()) {
    // A picture given to a slide that had none.
    auto added = std::make_unique<TImageObject>();
    added->FileName = ReplacementFile;
    added->Stretch = PictureStretch;
    added->UserPosition = PictureUserPosition;
    if (PictureUserPosition) {
      added->Left = Round(PictureRect.Left);
      added->Top = Round(PictureRect.Top);
      added->Width = Round(PictureRect.Right - PictureRect.Left);
      added->Height = Round(PictureRect.Bottom - PictureRect.Top);
    }
    const int at = slide->IndexOfType(otBackground) + 1;
    slide->Objects.insert(slide->Objects.begin() + at, std::move(added));
    if (fileIndex < Show.SlideFiles.size()) Show.SlideFiles[fileIndex] = ReplacementFile;
  }

  slide->DeleteTextObjects();
  bool full = false;
  for (TstrLayer* c : Captions()) {
    // A background given to a slide of captions alone may leave no room for the last one: the
    // slide keeps what a slide holds, as the project would when opened again, and says so.
    if (slide->GetObjectCount() >= MaxSlideObjects) {
      full = true;
      break;
    }
    auto text = std::make_unique<TTextObject>();
    text->AssignFromLayer(CaptionLayerValues(*c));
    slide->AddObject(std::move(text));
  }
  if (full) ShowMessageBox(SlideObjectsCutText({SlideIndex}), MB_ICONWARNING);
  slide->Enabled = ThemeEnabled;
  SlideModified = BackgroundModified = false;
  Show.RefreshSlideFrame(SlideIndex);
}

int TSlideEditor::SaveProjectSlide() {
  if (!SlideModified && !BackgroundModified) return mrNothingToSave;
  SaveSlide();
  Show.Modified = true;
  return mrSlideSaved;
}

std::string TSlideEditor::SaveTemplateFrom(const std::string& name, const TSlide& slide) {
  std::string error;
  SaveSlideTemplate(name, View.Layers, slide, PictureStretch, PictureUserPosition, PictureRect,
                    BackgroundFromControls(), PictureDeleted, ReplacementFile, ThemeEnabled, error);
  return error;
}

std::string TSlideEditor::SaveAsTemplate(const std::string& name) {
  if (!TemplateSlide) return MSG_TEMP_NO_LOAD1;
  std::string error = SaveTemplateFrom(name, *TemplateSlide);
  if (error.empty()) {
    TemplateName = name;
    SlideModified = BackgroundModified = false;
  }
  return error;
}

std::string TSlideEditor::AddToTemplates(const std::string& name) {
  const TSlide* slide = Show.GetSlide(SlideIndex);
  if (!slide) return MSG_TEMP_NO_LOAD1;
  return SaveTemplateFrom(name, *slide);
}

// ---------------------------------------------------------------------------------------
// Status bar

void TSlideEditor::PictureSize(int& width, int& height) const {
  width = height = 0;
  const TBitmapLayer* p = PictureLayer();
  if (!p) return;
  // The photo's own size: the layer holds it decoded for the canvas only.
  if (PictureParams.Width > 0 && PictureParams.Height > 0) {
    width = PictureParams.Width;
    height = PictureParams.Height;
  } else {
    width = p->Bitmap.Width();
    height = p->Bitmap.Height();
  }
}

std::string TSlideEditor::StatusFileText() const {
  if (PictureDeleted || !PictureLayer()) return {};
  return BareFileName(PictureFile);
}

std::string TSlideEditor::StatusSizeText() const {
  if (PictureDeleted || !PictureLayer()) return {};
  int w, h;
  PictureSize(w, h);
  return CAPTION_SIZE + ": " + std::to_string(w) + "x" + std::to_string(h);
}

std::string TSlideEditor::StatusQualityText() const {
  if (PictureDeleted || !PictureLayer()) return CAPTION_QUALITY + ": Full HD";
  int w, h;
  PictureSize(w, h);
  return CAPTION_QUALITY + PictureQualitySuffix(w, h, CAPTION_NO_DVD_QUALITY);
}

}  // namespace lumetra
