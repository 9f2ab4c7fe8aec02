/*
 * Holds the project model's own logic: slide objects, slides, and the show's settings, rendering,
 * timing and automatic caption. A TSlideShow owns its slides, and each TSlide owns its objects as
 * TSlideObject pointers. Copying a slide clones every object, so copies never share state. The
 * show reaches the renderer, the timeline, the icon lists, the random source and the notifier only
 * through pointers the program sets; each path has a fallback when the pointer is null. Screen
 * proportion codes 0..5 index the parallel tables of the free helpers, and changing the proportion
 * rescales every slide through ProportionHeight.
 */
#include "core/model/vx_SlideShow.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/lang/vx_textutils.h"
#include "core/play/SlidePlay.h"
#include "core/services/vx_utils.h"
#include "core/xml/TextEncoding.h"
#include "core/xml/XmlValues.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

// Entries are 1-based numbers: TSlide's constructor subtracts 1 to get the Effect or EffectMask
// index it stores.
const std::array<int, 43> RandomEffectTable = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 15, 16, 17,
                                               18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                               33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45};
const std::array<int, 19> RandomMaskTable = {1,  2,  4,  6,  13, 16, 18, 20, 21, 24,
                                             25, 26, 27, 32, 35, 37, 39, 41, 44};

namespace {

// The source installed by SetModelRandom. When it is null, ModelRandom falls back to the
// function-local default below, which is built on first use.
IRandom* g_random = nullptr;
TRandom& DefaultRandom() {
  static TRandom r;
  return r;
}

// A proportion code 0..5; anything else is taken as 0 (4:3).
std::uint8_t KnownProportion(int code) {
  // Used for ScreenProportion, which is a uint8_t: an out-of-range code such as -1 or 9 must not
  // be narrowed into a bogus value.
  return static_cast<std::uint8_t>(code >= 0 && code <= 5 ? code : 0);
}

}  // namespace

// Only '/' separates parts, so "a/b/c.jpg" gives "c.jpg" and "dir/" gives "". Clearing "." and
// ".." keeps a name taken from a file from pointing at a directory.
std::string BareFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
  return name;
}

IRandom& ModelRandom() {
  return g_random ? *g_random : DefaultRandom();
}
void SetModelRandom(IRandom* random) {
  g_random = random;
}

// The mask drops bit 7, so 130 reads as 2 and gives 900. A negative code is still refused by the
// code >= 0 test, because masking alone would turn -126 into 2.
int ProportionHeight(int code) {
  static constexpr int kHeights[] = {1200, 1280, 900, 1000, 960, 1067};
  const int c = code & 0x7F;
  return c >= 0 && c < 6 && code >= 0 ? kHeights[c] : 1200;
}

// Each code's ratio is kNum/kDen. For example, 1920x1080 gives 1.777…, which lies exactly on 16/9,
// so the result is 2. The search starts from code 5 and replaces the pick only on a strictly
// smaller difference, so a tie with code 5 keeps 5.
int DetectScreenProportion(int screenWidth, int screenHeight) {
  static constexpr std::uint8_t kNum[] = {4, 5, 16, 16, 15, 15};
  static constexpr std::uint8_t kDen[] = {3, 4, 9, 10, 9, 10};
  if (screenWidth <= 0 || screenHeight <= 0) return 0;
  const double ratio = double(screenWidth) / double(screenHeight);
  int best = 5;
  double bestDiff = std::fabs(ratio - double(kNum[5]) / kDen[5]);
  for (int i = 0; i < 6; ++i) {
    const double d = std::fabs(ratio - double(kNum[i]) / kDen[i]);
    if (d < bestDiff) {
      bestDiff = d;
      best = i;
    }
  }
  return best;
}

// Unknown codes fall back to code 0's factor, matching KnownProportion's fallback.
double ScreenAspectFactor(int ScreenProportion) {
  static constexpr double kFactors[] = {0.75, 0.8, 0.5625, 0.625, 0.6, 0.666};
  if (ScreenProportion < 0 || ScreenProportion > 5) return kFactors[0];
  return kFactors[ScreenProportion];
}

// Same index order as the other proportion tables; -1 tells the caller the code is unknown.
int TimelineFrameWidth(int proportion) {
  static constexpr int kWidths[] = {134, 125, 178, 160, 167, 150};
  return proportion >= 0 && proportion < 6 ? kWidths[proportion] : -1;
}

// ---------------------------------------------------------------------------------------------
// Slide objects

void TBackgroundObject::AssignFromShow(const TSlideShow& show) {
  // Copies only the fill and picture settings, so a new background matches the show's settings at
  // the time of the call.
  FillStyle = show.FillStyle;
  FillColor1 = show.FillColor1;
  FillColor2 = show.FillColor2;
  GradientStyle = show.GradientStyle;
  PictureName = show.PictureName;
  PictureStyle = show.PictureStyle;
}

void TTextObject::SetDefaults() {
  L = T = W = H = 0;
  Text.clear();
  FontName = "Arial";
  Bold = Italic = Underline = false;
  AlignH = 0;
  Bkgnd = 0;
  Color1 = 0xFFFFFF00;
  Color2 = 0xFF0000FF;
  TextureName.clear();
  Contur = false;
  CnW = 1.0f;
  CnColor = 0xFFFFFF00;
  Shadow = true;
  Angle = 0;
  AT = false;
}

// Starts from SetDefaults, so any value the layer does not set keeps its default. In particular, a
// gradient layer (FillMode 1) without exactly two colours keeps the default Color1/Color2.
bool TTextObject::AssignFromLayer(const TCaptionLayerValues& layer) {
  SetDefaults();
  L = Round(layer.Left);
  T = Round(layer.Top);
  // H takes the font size rather than a height in layout units. The layer's Top/Right only set T
  // and W.
  W = Round(layer.Right - layer.Left);
  H = layer.FontSize;
  Text = layer.SourceText;
  FontName = layer.FontName;
  Bold = (layer.FontStyle & 1) != 0;
  Italic = (layer.FontStyle & 2) != 0;
  Underline = (layer.FontStyle & 4) != 0;
  AlignH = static_cast<std::uint8_t>(layer.Alignment);
  Contur = layer.Outline;
  CnW = layer.OutlineWidth;
  CnColor = layer.OutlineColor;
  GradIndex = layer.GradientIndex;
  Bkgnd = static_cast<std::uint8_t>(layer.FillMode);
  if (layer.FillMode == 0) {
    Color2 = layer.TextColor;
  } else if (layer.FillMode == 1 && layer.GradientColors.size() == 2) {
    Color1 = layer.GradientColors[0];
    Color2 = layer.GradientColors[1];
  }
  TextureName = layer.TextureFileName;
  Shadow = layer.Shadow;
  Angle = layer.Angle;
  // Tag 2 marks the layer as the automatic caption; the result tells the caller whether it became
  // one.
  AT = layer.Tag == 2;
  return AT;
}

// FrameBitmap is copied into a new bitmap, so a copied theme, such as one in a cloned slide, can
// be cleared without affecting the original.
TThemeObject::TThemeObject(const TThemeObject& o)
    : TSlideObject(o),
      FileName(o.FileName),
      FrameRect(o.FrameRect),
      E(o.E),
      FrameBitmap(o.FrameBitmap ? std::make_unique<TBitmap32>(*o.FrameBitmap) : nullptr) {}

TThemeObject& TThemeObject::operator=(const TThemeObject& o) {
  if (this != &o) {
    TSlideObject::operator=(o);
    FileName = o.FileName;
    FrameRect = o.FrameRect;
    E = o.E;
    FrameBitmap = o.FrameBitmap ? std::make_unique<TBitmap32>(*o.FrameBitmap) : nullptr;
  }
  return *this;
}

// Without a file name or a renderer, the frame is dropped and the call counts as success; only a
// failed LoadTheme returns false.
bool TThemeObject::Update(ISlideRenderer* renderer) {
  if (!FileName.empty() && renderer) return renderer->LoadTheme(*this);
  Clear();
  return true;
}

// Copies the player texts from the current interface language, so a project's texts reflect the
// language active when this runs.
void TLocalizationObject::LoadCurrentTexts() {
  CAPTION_TITLE = lumetra::CAPTION_MAIN;
  CAPTION_DLG_PASS = PasswordForm_Caption;
  CAPTION_DLG_PASS_EDIT = PasswordForm_Label1_Caption;
  CAPTION_CANCEL = lumetra::CAPTION_CANCEL;
  CAPTION_ABOUT = AboutForm_Caption;
  CAPTION_CLOSE = lumetra::CAPTION_CLOSE;
  CAPTION_SITE = AboutForm_Label8_Caption;
  CAPTION_SUPPORT = AboutForm_Label9_Caption;
  CAPTION_INFO_1 = lumetra::CAPTION_INFO_1;
  CAPTION_INFO_2 = AboutForm_Label4_Caption;
  WWW_MAIN = URL_MAIN;
  WWW_SUPPORT = URL_SUPPORT;
  MSG_BAD_PROJECT_FORMAT = lumetra::MSG_BAD_PROJECT_FORMAT;
  MSG_ERROR_PASSWORD = lumetra::MSG_ERROR_PASSWORD;
  MSG_REPLAY_SHOW = lumetra::MSG_REPLAY_SHOW;
}

// ---------------------------------------------------------------------------------------------
// Slides

TSlide::TSlide(IRandom* random) {
  // The slide's own source wins; otherwise the model-wide one is used.
  IRandom& r = random ? *random : ModelRandom();
  // Values above 6 choose a mask transition: Effect becomes MaskEffectIndex and the mask comes
  // from RandomMaskTable. Otherwise the slide gets a plain transition with no mask (-1).
  if (r.Random(10) > 6) {
    EffectMask = RandomMaskTable[static_cast<size_t>(r.Random(19))] - 1;
    Effect = MaskEffectIndex;
  } else {
    EffectMask = -1;
    Effect = RandomEffectTable[static_cast<size_t>(r.Random(43))] - 1;
  }
  // -1 for both: the slide uses the show's default transition time, and it is not yet numbered in
  // any show.
  EffectInterval = -1;
  Index = -1;
}

TSlide::TSlide(const TSlide& o)
    : StartPos(o.StartPos),
      EndPos(o.EndPos),
      MaskStartPos(o.MaskStartPos),
      MaskEndPos(o.MaskEndPos),
      Name(o.Name),
      TimeInterval(o.TimeInterval),
      Enabled(o.Enabled),
      Index(o.Index),
      EffectMask(o.EffectMask),
      TwoPasses(o.TwoPasses),
      Effect(o.Effect),
      EffectInterval(o.EffectInterval) {
  Objects.reserve(o.Objects.size());
  // Each object is cloned through its virtual Clone, so the copy holds objects of the same derived
  // types and owns them independently.
  for (const auto& obj : o.Objects) Objects.push_back(obj->Clone());
}

// Setting the same effect again changes nothing, which keeps a custom EffectInterval. Switching to
// the cut effect forces 300 ms. Leaving it returns to -1, so the cut's short time does not carry
// over to another transition.
void TSlide::SetEffect(int effect) {
  if (effect == Effect) return;
  if (Effect == CutEffectIndex) EffectInterval = -1;
  if (effect == CutEffectIndex) EffectInterval = 300;
  Effect = effect;
}

// No MaxSlideObjects check happens here; callers such as UpdateAutoText test the count themselves.
// A null object is refused with -1.
int TSlide::AddObject(std::unique_ptr<TSlideObject> object) {
  if (!object) return -1;
  Objects.push_back(std::move(object));
  return GetObjectCount() - 1;
}

TSlideObject* TSlide::GetObject(int index) const {
  return index >= 0 && index < GetObjectCount() ? Objects[static_cast<size_t>(index)].get() : nullptr;
}

bool TSlide::DeleteObject(int index) {
  if (index < 0 || index >= GetObjectCount()) return false;
  Objects.erase(Objects.begin() + index);
  return true;
}

// Returns the first match only.
int TSlide::IndexOfType(int type) const {
  for (int i = 0; i < GetObjectCount(); ++i)
    if (Objects[static_cast<size_t>(i)]->Type == type) return i;
  return -1;
}

// Matches by dynamic type rather than Type, and returns the first text object flagged AT.
int TSlide::IndexOfAutoText() const {
  for (int i = 0; i < GetObjectCount(); ++i) {
    const auto* t = dynamic_cast<const TTextObject*>(Objects[static_cast<size_t>(i)].get());
    if (t && t->AT) return i;
  }
  return -1;
}

void TSlide::DeleteTextObjects() {
  // Removes every caption, the automatic one included.
  std::erase_if(Objects, [](const auto& o) { return dynamic_cast<const TTextObject*>(o.get()) != nullptr; });
}

// Only vertical measures change, L and Left stay; pictures placed automatically are left for the
// renderer to fit.
void TSlide::ScaleHeight(double factor) {
  for (auto& o : Objects) {
    if (auto* t = dynamic_cast<TTextObject*>(o.get())) {
      t->T = Round(t->T * factor);
      t->W = Round(t->W * factor);
      t->H = Round(t->H * factor);
    } else if (auto* p = dynamic_cast<TImageObject*>(o.get()); p && p->UserPosition) {
      p->Top = Round(p->Top * factor);
      p->Width = Round(p->Width * factor);
      p->Height = Round(p->Height * factor);
    }
  }
}

TImageObject* TSlide::FirstImage() const {
  for (const auto& o : Objects)
    if (auto* p = dynamic_cast<TImageObject*>(o.get())) return p;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The project

TSlideShow::TSlideShow(int screenProportion) : DefaultScreenProportion(screenProportion) {
  // The text field keys are filled once, when empty, before ResetAutoText builds its placeholder
  // text from the first key.
  if (TextFieldKeys.empty()) InitTextFields();
  ScreenProportion = KnownProportion(DefaultScreenProportion);
  GradientStyle = 23;
  FaderIn = FaderOut = 0;
  ResetAutoText();
}

TSlideShow::~TSlideShow() = default;

TSlide* TSlideShow::GetSlide(int index) const {
  return index >= 0 && index < GetSlideCount() ? Slides[static_cast<size_t>(index)].get() : nullptr;
}

TSoundObject* TSlideShow::GetMusic(int index) const {
  return index >= 0 && index < GetMusicCount() ? Music[static_cast<size_t>(index)].get() : nullptr;
}

std::string TSlideShow::GetProjectName() const {
  if (FileName.empty()) return CAPTION_DEF_PROJECT_NAME;
  // The extension is cut at the last dot, unless the dot is the first character: "show.v2.proj"
  // gives "show.v2", while ".proj" stays whole.
  std::string name = BareFileName(FileName);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::unique_ptr<TBackgroundObject> TSlideShow::NewBackgroundObject() const {
  auto b = std::make_unique<TBackgroundObject>();
  b->AssignFromShow(*this);
  return b;
}

void TSlideShow::SetThemeName(const std::string& name) {
  // The same name returns early, so nothing is reloaded and Modified is not touched. A theme that
  // fails to load still keeps its name and marks the project modified.
  if (name == Theme.FileName) return;
  Theme.FileName = name;
  if (!Theme.Update(Renderer)) ShowMessageBox(Reporter(), MSG_NOT_LOAD_THEME + "\r\n" + name, MB_ICONWARNING);
  Modified = true;
}

// 0: no fader. 1: manual play, or auto play ending with EventEndShow 1 or 2 without
// BeginPlayMusic. 2: any other auto play.
int TSlideShow::GetFadeMode() const {
  if (!FaderEnabled) return 0;
  if (!AutoMode) return 1;
  if ((EventEndShow != 1 && EventEndShow != 2) || BeginPlayMusic) return 2;
  return 1;
}

bool TSlideShow::RenderSlide(TBitmap32& bitmap, int index, int width, int height, bool withTheme) {
  // Negative sizes become 0 so that SetSize never receives them. Without a renderer or a valid
  // slide, the bitmap is filled with 0xFF000000 at that size.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!Renderer || !GetSlide(index)) {
    bitmap.SetSize(width, height);
    bitmap.Clear(0xFF000000);
    return true;
  }
  try {
    Renderer->RenderSlide(*this, index, bitmap, width, height, withTheme);
  } catch (...) {
    // What was drawn so far stays.
  }
  // After a renderer exception, or a renderer that sized the bitmap differently, the caller still
  // receives the requested size. The result is always true.
  if (bitmap.Width() != width || bitmap.Height() != height) bitmap.SetSize(width, height);
  return true;
}

void TSlideShow::SetSlidePositions(int index, std::int64_t startPos, std::int64_t endPos) {
  if (TSlide* s = GetSlide(index)) {
    s->StartPos = startPos;
    s->EndPos = endPos;
  }
}

void TSlideShow::SetMaskPositions(int index, std::int64_t startPos, std::int64_t endPos) {
  if (TSlide* s = GetSlide(index)) {
    s->MaskStartPos = startPos;
    s->MaskEndPos = endPos;
  }
}

void TSlideShow::SetMusicPositions(int index, std::int64_t startPos, std::int64_t endPos) {
  if (TSoundObject* m = GetMusic(index)) {
    m->StartPos = startPos;
    m->EndPos = endPos;
  }
}

void TSlideShow::SetPassword(const std::string& clear) {
  // The hash takes its randomness from this show's source, so an installed IRandom makes the
  // stored value repeatable.
  Password = HashProjectPassword(clear, RandomSource());
  Modified = true;
}

bool TSlideShow::CheckPassword(const std::string& typed) const {
  // A project without a password accepts any typed text.
  if (Password.empty()) return true;
  return CheckProjectPassword(Password, typed);
}

void TSlideShow::SetNewProjectDefaults() {
  AutoMode = true;
  RandomSlides = false;
  ShowPlayer = false;
  CursorMode = 3000;
  EventEndShow = 0;
  DefaultInterval = 2500;
  DefaultEffectInterval = 1500;
  FullScreen = true;
  WindowWidth = 800;
  WindowHeight = 600;
  ScreenProportion = KnownProportion(DefaultScreenProportion);
  BorderWidth = BorderHeight = 0;
  WindowTitle.clear();
  IconName.clear();
  ImageBorder = false;
  ImageBorderColor = 0xFFFFFF;
  ImageBorderWidth = 10;
  FillStyle = 0;
  FillColor1 = 0;
  FillColor2 = 0x808080;
  GradientStyle = 17;
  PictureName.clear();
  PictureStyle = 0;
  RandomMusic = RepeatMusic = BeginPlayMusic = FaderEnabled = false;
  FaderIn = FaderOut = 3000;
  Password.clear();
}

void TSlideShow::NewProject() {
  ClearSlides();
  ClearMusic();
  SlideFiles.clear();
  FileName.clear();
  SetNewProjectDefaults();
  // SetThemeName returns early when the name is already empty, so the explicit Clear still drops
  // any frame bitmap.
  SetThemeName("");
  Theme.Clear();
  AutoText = false;
  // Runs after AutoText is switched off, so the caption settings return to their defaults for the
  // next project.
  ResetAutoText();
  // A new project starts unmodified, also when a theme had to be dropped.
  Modified = false;
}

// The checks run in order. Standard icons are used only for a plain slide (no mask, single pass).
// A mask wins over two-pass. If the matching list is missing, the next test runs, and the result
// may be nullptr.
const TBitmap32* TSlideShow::GetEffectIcon(const TSlide& s) const {
  if (!EffectImages) return nullptr;
  if (EffectImages->HasList(IEffectIcons::Standard) && !s.TwoPasses && s.EffectMask == -1)
    return EffectImages->Icon(IEffectIcons::Standard, s.Effect);
  if (EffectImages->HasList(IEffectIcons::Mask) && s.EffectMask != -1)
    return EffectImages->Icon(IEffectIcons::Mask, s.EffectMask);
  if (EffectImages->HasList(IEffectIcons::TwoPass) && s.TwoPasses)
    return EffectImages->Icon(IEffectIcons::TwoPass, s.Effect);
  return nullptr;
}

TBitmap32 TSlideShow::RenderThumbnail(int index) {
  TBitmap32 bmp;
  // Without a timeline the bitmap stays empty, since there is no frame size to draw at.
  if (VideoLine) RenderSlide(bmp, index, VideoLine->FrameWidth(), VideoLine->FrameHeight(), true);
  return bmp;
}

int TSlideShow::SlideDisplayTime(const TSlide& s) const {
  return SlideTimeOrDefault(s.TimeInterval, DefaultInterval);
}

int TSlideShow::SlideEffectTime(const TSlide& s) const {
  return SlideTimeOrDefault(s.EffectInterval, DefaultEffectInterval);
}

// Sums display plus transition time of every slide before n. With each slide taking 4000 ms in
// all, n = 2 gives 8000, and n < 0 sums all slides.
std::int64_t TSlideShow::GetSlideStartTime(int n) const {
  const int last = n < 0 ? GetSlideCount() : std::min(n, GetSlideCount());
  std::int64_t total = 0;
  for (int i = 0; i < last; ++i) {
    const TSlide& s = *Slides[static_cast<size_t>(i)];
    // Widened to int64 before adding, so long shows cannot overflow int.
    total += std::int64_t(SlideDisplayTime(s)) + SlideEffectTime(s);
  }
  return total;
}

void TSlideShow::FitDurationsToMusic() {
  if (Slides.empty()) return;
  std::int64_t total = 0;
  // Tracks with an unknown duration (-1) count as 0.
  for (const auto& m : Music) total += std::max<std::int64_t>(m->Duration, 0);
  // Per-slide times are reset first so that the new defaults apply to every slide.
  ResetSlideDurations();
  ResetEffectDurations();
  // Example: 60000 ms of music over 10 slides gives 6000 per slide, so DefaultInterval is 4500 and
  // DefaultEffectInterval is 1500. Values are rounded half-even and capped at MaxShowTimeMs before
  // the int cast.
  const double perSlide = double(total) / double(GetSlideCount());
  auto toInt = [](double v) { return static_cast<int>(std::min<double>(RoundHalfEven(v), MaxShowTimeMs)); };
  DefaultInterval = toInt(perSlide * 0.75);
  DefaultEffectInterval = toInt(perSlide * 0.25);
}

void TSlideShow::StretchAllImages(bool force) {
  Modified = true;
  for (auto& s : Slides) {
    // Only the first picture of each slide changes. Without force, pictures the user placed keep
    // their position.
    TImageObject* img = s->FirstImage();
    if (img && (!img->UserPosition || force)) {
      img->Stretch = true;
      img->UserPosition = false;
    }
  }
}

void TSlideShow::FitAllImages() {
  Modified = true;
  for (auto& s : Slides) {
    if (TImageObject* img = s->FirstImage()) {
      img->Stretch = false;
      img->UserPosition = false;
    }
  }
}

void TSlideShow::SetScreenProportion(int code) {
  // Invalid codes and the current code return early, so the factor is never 1 or based on an
  // unknown height.
  if (code < 0 || code > 5 || code == ScreenProportion) return;
  // Example: 0 to 2 gives 900 / 1200 = 0.75, so an automatic caption height of 72 becomes 54.
  const double factor = double(ProportionHeight(code)) / double(ProportionHeight(ScreenProportion));
  ScreenProportion = static_cast<std::uint8_t>(code);
  AutoTextObject.H = Round(AutoTextObject.H * factor);
  for (auto& s : Slides) s->ScaleHeight(factor);
}

void TSlideShow::ResetAutoText() {
  AutoTextPos = 0;
  TTextObject& t = AutoTextObject;
  t.FontName = "Arial";
  t.H = 72;
  t.Bold = t.Italic = t.Underline = false;
  t.Angle = 0;
  t.Shadow = true;
  t.Bkgnd = 0;
  t.Color1 = 0xFFFFFF00;
  t.Color2 = 0xFFFFFFFF;
  t.TextureName.clear();
  t.Contur = true;
  t.CnW = 2.0f;
  t.CnColor = 0xFF7F7F7F;
  t.AlignH = 2;
  // The placeholder is the slide-number caption followed by the first field key; it stays
  // unchanged when no keys exist.
  if (!TextFieldKeys.empty()) t.Text = CAPTION_SLIDE_NUM + "[&" + TextFieldKeys[0] + "]";
}

void TSlideShow::ApplyAutoText(TTextObject* o) const {
  if (!o) return;
  const TTextObject& t = AutoTextObject;
  // Vertical places use the design canvas of the current proportion. For 1200 and H 72, the bottom
  // T is 1096 and the middle T is 564.
  const int ph = ProportionHeight(ScreenProportion);
  const int h = t.H;
  const std::int64_t bottom = std::int64_t(ph) - h - 32;
  const std::int64_t middle = (std::int64_t(ph) - h) / 2;
  // The sums are computed in int64 and clamped, so an extreme H cannot overflow int when T is
  // stored.
  auto clamp32 = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // Positions 0-2 are top, 3-5 bottom and 6-8 middle, each centred, left or right in that order.
  // Any other value keeps the object's T and AlignH.
  switch (AutoTextPos) {
    case 0:
      o->T = 32;
      o->AlignH = 2;
      break;
    case 1:
      o->T = 32;
      o->AlignH = 0;
      break;
    case 2:
      o->T = 32;
      o->AlignH = 1;
      break;
    case 3:
      o->T = clamp32(bottom);
      o->AlignH = 2;
      break;
    case 4:
      o->T = clamp32(bottom);
      o->AlignH = 0;
      break;
    case 5:
      o->T = clamp32(bottom);
      o->AlignH = 1;
      break;
    case 6:
      o->T = clamp32(middle);
      o->AlignH = 2;
      break;
    case 7:
      o->T = clamp32(middle);
      o->AlignH = 0;
      break;
    case 8:
      o->T = clamp32(middle);
      o->AlignH = 1;
      break;
    default:
      break;
  }
  // Style and text always come from AutoTextObject. L and W are left as they are.
  o->AT = true;
  o->FontName = t.FontName;
  o->H = t.H;
  o->Bold = t.Bold;
  o->Italic = t.Italic;
  o->Underline = t.Underline;
  o->Angle = t.Angle;
  o->Shadow = t.Shadow;
  o->Text = t.Text;
  o->Bkgnd = t.Bkgnd;
  o->Color1 = t.Color1;
  o->Color2 = t.Color2;
  o->TextureName = t.TextureName;
  o->GradIndex = t.GradIndex;
  o->Contur = t.Contur;
  o->CnW = t.CnW;
  o->CnColor = t.CnColor;
}

// An index that names no slide (for example -1) updates every slide. On each slide, the first
// automatic caption is refreshed while AutoText is on and deleted when it is off; otherwise a new
// one is added.
void TSlideShow::UpdateAutoText(int index) {
  auto update = [this](TSlide& s) {
    const int at = s.IndexOfAutoText();
    if (at >= 0) {
      if (AutoText)
        ApplyAutoText(static_cast<TTextObject*>(s.GetObject(at)));
      else
        s.DeleteObject(at);
    } else if (AutoText && s.GetObjectCount() < MaxSlideObjects) {
      // A slide that is full shows no automatic text: one more object would be cut when the
      // project is opened again.
      auto t = std::make_unique<TTextObject>();
      ApplyAutoText(t.get());
      s.AddObject(std::move(t));
    }
  };
  // The lambda is applied once for a valid index, or for each slide in order.
  if (TSlide* s = GetSlide(index)) {
    update(*s);
  } else {
    for (auto& sl : Slides) update(*sl);
  }
}

}  // namespace lumetra
