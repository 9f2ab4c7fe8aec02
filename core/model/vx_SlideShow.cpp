#include "core/model/vx_SlideShow.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/lang/vx_localization.h"
#include "core/lang/vx_textutils.h"
#include "core/services/vx_utils.h"
#include "core/xml/TextEncoding.h"
#include "core/xml/XmlValues.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

int CutEffectIndex = 45;

const std::array<int, 43> RandomEffectTable = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 15, 16, 17,
                                               18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                               33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45};
const std::array<int, 19> RandomMaskTable = {1,  2,  4,  6,  13, 16, 18, 20, 21, 24,
                                             25, 26, 27, 32, 35, 37, 39, 41, 44};

std::string TemplateFolder;

namespace {

IRandom* g_random = nullptr;
TRandom& DefaultRandom() {
  static TRandom r;
  return r;
}

// Thrown for a document that is not a project of ours.
class EProjectFormat : public std::runtime_error {
 public:
  EProjectFormat() : std::runtime_error(MSG_BAD_PROJECT_FORMAT) {}
};

// A load that is already running cannot be started again from the events it lets through.
class ELoadInProgress : public std::runtime_error {
 public:
  ELoadInProgress() : std::runtime_error(MSG_LOAD_IN_PROGRESS) {}
};

std::string BareName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
  return name;
}

bool SameFileContents(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  const auto size = std::filesystem::file_size(a, ec);
  if (ec || size != std::filesystem::file_size(b, ec) || ec) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  char ba[65536], bb[65536];
  while (fa && fb) {
    fa.read(ba, sizeof ba);
    fb.read(bb, sizeof bb);
    if (fa.gcount() != fb.gcount() || std::memcmp(ba, bb, static_cast<size_t>(fa.gcount())) != 0)
      return false;
  }
  return fa.eof() && fb.eof();
}

// Copies a picture into the template folder under its own name; "" when that fails. A
// picture already there (a template saved again) is not copied onto itself, and another
// picture of the same name gets a numbered name of its own rather than replacing it.
std::string CopyIntoTemplate(const std::string& file) {
  if (file.empty() || TemplateFolder.empty()) return {};
  try {
    namespace fs = std::filesystem;
    const std::string name = BareName(file);
    if (name.empty() || !fs::is_regular_file(file)) return {};
    const fs::path bare(name);
    const std::string stem = bare.stem().string(), ext = bare.extension().string();
    for (int n = 1; n < 1000; ++n) {
      const std::string candidate = n == 1 ? name : stem + " (" + std::to_string(n) + ")" + ext;
      const fs::path target = fs::path(TemplateFolder) / candidate;
      std::error_code ec;
      const fs::file_status st = fs::symlink_status(target, ec);
      if (ec || !fs::exists(st)) {
        fs::copy_file(file, target);
        return candidate;
      }
      if (fs::is_regular_file(st) && SameFileContents(file, target)) return candidate;
    }
    return {};
  } catch (...) {
    return {};
  }
}

// A name read from a template, as a file of the template folder; "" for none or a name
// that is no file name at all.
std::string FromTemplate(const std::string& stored) {
  const std::string name = BareName(stored);
  return name.empty() ? std::string() : TemplateFolder + name;
}

int CheckedTableValue(int value, int min, int max, int def) {
  return value < min || value > max ? def : value;
}

}  // namespace

IRandom& ModelRandom() {
  return g_random ? *g_random : DefaultRandom();
}
void SetModelRandom(IRandom* random) {
  g_random = random;
}

int ProportionHeight(int code) {
  static constexpr int kHeights[] = {1200, 1280, 900, 1000, 960, 1067};
  const int c = code & 0x7F;
  return c >= 0 && c < 6 && code >= 0 ? kHeights[c] : 1200;
}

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

int DetectScreenProportion() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  const QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return 0;
  const QSize size = s->size() * s->devicePixelRatio();
  return DetectScreenProportion(size.width(), size.height());
}

int TimelineFrameWidth(int proportion) {
  static constexpr int kWidths[] = {134, 125, 178, 160, 167, 150};
  return proportion >= 0 && proportion < 6 ? kWidths[proportion] : -1;
}

// ---------------------------------------------------------------------------------------------
// Slide objects

bool TSlideObject::LoadFromXml(const TElementDocXML& element, TXmlMode) {
  Type = ReadXmlInt32(&element, "Type", Type);
  return true;
}

bool TSlideObject::SaveToXml(TElementDocXML& element, TXmlMode) const {
  WriteXmlInt(&element, "Type", Type);
  return true;
}

void TBackgroundObject::AssignFromShow(const TSlideShow& show) {
  FillStyle = show.FillStyle;
  FillColor1 = show.FillColor1;
  FillColor2 = show.FillColor2;
  GradientStyle = show.GradientStyle;
  PictureName = show.PictureName;
  PictureStyle = show.PictureStyle;
}

bool TBackgroundObject::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  TSlideObject::LoadFromXml(e, mode);
  FillStyle = ReadXmlByte(&e, "FillStyle", 0);
  FillColor1 = ReadXmlInt32(&e, "FillColor1", 0);
  FillColor2 = ReadXmlInt32(&e, "FillColor2", 0x808080);
  GradientStyle =
      static_cast<std::uint8_t>(CheckedTableValue(ReadXmlByte(&e, "GradientStyle", 23), 0, 23, 23));
  PictureName = ReadXmlString(&e, "PictureName", "");
  if (mode == xmTemplate) PictureName = FromTemplate(PictureName);
  PictureStyle = ReadXmlByte(&e, "PictureStyle", 0);
  return true;
}

bool TBackgroundObject::SaveToXml(TElementDocXML& e, TXmlMode mode) const {
  TSlideObject::SaveToXml(e, mode);
  WriteXmlInt(&e, "FillStyle", FillStyle);
  WriteXmlInt(&e, "FillColor1", FillColor1);
  WriteXmlInt(&e, "FillColor2", FillColor2);
  WriteXmlInt(&e, "GradientStyle", GradientStyle);
  WriteXmlString(&e, "PictureName", mode == xmTemplate ? CopyIntoTemplate(PictureName) : PictureName);
  WriteXmlInt(&e, "PictureStyle", PictureStyle);
  return true;
}

bool TImageObject::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  TSlideObject::LoadFromXml(e, mode);
  Stretch = ReadXmlBool(&e, "Stretch", false);
  UserPosition = ReadXmlBool(&e, "UserPosition", false);
  FileName = ReadXmlString(&e, "FileName", "");
  if (mode == xmTemplate) FileName = FromTemplate(FileName);
  Left = ReadXmlInt32(&e, "Left", 0);
  Top = ReadXmlInt32(&e, "Top", 0);
  Width = ReadXmlInt32(&e, "Width", 130);
  Height = ReadXmlInt32(&e, "Height", 130);
  return true;
}

bool TImageObject::SaveToXml(TElementDocXML& e, TXmlMode mode) const {
  TSlideObject::SaveToXml(e, mode);
  WriteXmlBool(&e, "Stretch", Stretch);
  WriteXmlBool(&e, "UserPosition", UserPosition);
  WriteXmlString(&e, "FileName", mode == xmTemplate ? CopyIntoTemplate(FileName) : FileName);
  WriteXmlInt(&e, "Left", Left);
  WriteXmlInt(&e, "Top", Top);
  WriteXmlInt(&e, "Width", Width);
  WriteXmlInt(&e, "Height", Height);
  return true;
}

bool TSoundObject::ReadTrackXml(const TElementDocXML& e, bool withPositions) {
  Type = ReadXmlInt32(&e, "Type", 0);
  FileName = ReadXmlString(&e, "FileName", "");
  Duration = ReadXmlInt64(&e, "Duration", 0);
  if (withPositions) {
    StartPos = ReadXmlInt64(&e, "StartPos", 0);
    EndPos = ReadXmlInt64(&e, "EndPos", 0);
  }
  return true;
}

bool TSoundObject::WriteTrackXml(TElementDocXML& e, bool withPositions) const {
  WriteXmlInt(&e, "Type", Type);
  WriteXmlInt(&e, "Duration", Duration);
  if (withPositions) {
    WriteXmlInt(&e, "StartPos", StartPos);
    WriteXmlInt(&e, "EndPos", EndPos);
    WriteXmlString(&e, "FileName", BareName(FileName));
  } else {
    WriteXmlString(&e, "FileName", FileName);
  }
  return true;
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

bool TTextObject::AssignFromLayer(const TCaptionLayerValues& layer) {
  SetDefaults();
  L = Round(layer.Left);
  T = Round(layer.Top);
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
  AT = layer.Tag == 2;
  return AT;
}

bool TTextObject::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  TSlideObject::LoadFromXml(e, mode);
  L = ReadXmlInt32(&e, "L", 0);
  T = ReadXmlInt32(&e, "T", 0);
  W = ReadXmlInt32(&e, "W", 0);
  H = ReadXmlInt32(&e, "H", 0);
  Text = ReadXmlString(&e, "Text", "");
  FontName = ReadXmlString(&e, "FontName", "Arial");
  Bold = ReadXmlBool(&e, "Bold", false);
  Italic = ReadXmlBool(&e, "Italic", false);
  Underline = ReadXmlBool(&e, "Underline", false);
  AlignH = static_cast<std::uint8_t>(CheckedTableValue(ReadXmlByte(&e, "AlignH", 0), 0, 3, 0));
  Contur = ReadXmlBool(&e, "Contur", false);
  CnW = ReadXmlFloat(&e, "CnW", 1.0f);
  CnColor = ReadXmlColor32(&e, "CnColor", 0xFFFFFF00);
  Bkgnd = ReadXmlByte(&e, "Bkgnd", 0);
  Color1 = ReadXmlColor32(&e, "Color1", 0xFFFFFF00);
  Color2 = ReadXmlColor32(&e, "Color2", 0xFF0000FF);
  TextureName = ReadXmlString(&e, "TextureName", "");
  GradIndex = CheckedTableValue(ReadXmlInt32(&e, "GradIndex", 0), -1, 10, 0);
  Shadow = ReadXmlBool(&e, "Shadow", true);
  Angle = ReadXmlInt32(&e, "Angle", 0);
  AT = ReadXmlBool(&e, "AT", false);
  return true;
}

bool TTextObject::SaveToXml(TElementDocXML& e, TXmlMode mode) const {
  TSlideObject::SaveToXml(e, mode);
  WriteXmlInt(&e, "L", L);
  WriteXmlInt(&e, "T", T);
  WriteXmlInt(&e, "W", W);
  WriteXmlInt(&e, "H", H);
  WriteXmlString(&e, "Text", Text);
  WriteXmlString(&e, "FontName", FontName);
  WriteXmlBool(&e, "Bold", Bold);
  WriteXmlBool(&e, "Italic", Italic);
  WriteXmlBool(&e, "Underline", Underline);
  WriteXmlInt(&e, "AlignH", AlignH);
  WriteXmlInt(&e, "Bkgnd", Bkgnd);
  WriteXmlInt(&e, "Color1", Color1);
  WriteXmlInt(&e, "Color2", Color2);
  WriteXmlInt(&e, "GradIndex", GradIndex);
  WriteXmlString(&e, "TextureName", TextureName);
  WriteXmlBool(&e, "Contur", Contur);
  WriteXmlFloat(&e, "CnW", CnW);
  WriteXmlInt(&e, "CnColor", CnColor);
  WriteXmlBool(&e, "Shadow", Shadow);
  WriteXmlInt(&e, "Angle", Angle);
  WriteXmlBool(&e, "AT", AT);
  return true;
}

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

void TThemeObject::Update(ISlideRenderer* renderer) {
  if (!FileName.empty() && renderer)
    renderer->LoadTheme(*this);
  else
    Clear();
}

bool TDVDMenuObject::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  TSlideObject::LoadFromXml(e, mode);
  Duration = ReadXmlInt32(&e, "Duration", 30);
  IndexSlide = ReadXmlInt32(&e, "IndexSlide", 1);
  BorderChapter = ReadXmlBool(&e, "BorderChapter", true);
  BorderChapterColor = ReadXmlInt32(&e, "BorderChapterColor", 0xFFFFFF);
  BorderChapterWidth = ReadXmlInt32(&e, "BorderChapterWidth", 10);
  MusicFileName = ReadXmlString(&e, "MusicFileName", "");
  return true;
}

bool TDVDMenuObject::SaveToXml(TElementDocXML& e, TXmlMode mode) const {
  TSlideObject::SaveToXml(e, mode);
  WriteXmlInt(&e, "Duration", Duration);
  WriteXmlInt(&e, "IndexSlide", IndexSlide);
  WriteXmlBool(&e, "BorderChapter", BorderChapter);
  WriteXmlInt(&e, "BorderChapterColor", BorderChapterColor);
  WriteXmlInt(&e, "BorderChapterWidth", BorderChapterWidth);
  WriteXmlString(&e, "MusicFileName", MusicFileName);
  return true;
}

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
  // The players' wrong-password text is fixed; no language file changes it.
  MSG_ERROR_PASSWORD = "Неверный пароль!";
  MSG_REPLAY_SHOW = lumetra::MSG_REPLAY_SHOW;
}

namespace {
// The fifteen texts in the order they are written.
template <typename Obj, typename Fn>
void ForEachPlayerText(Obj& o, Fn fn) {
  fn("CAPTION_TITLE", o.CAPTION_TITLE);
  fn("CAPTION_DLG_PASS", o.CAPTION_DLG_PASS);
  fn("CAPTION_DLG_PASS_EDIT", o.CAPTION_DLG_PASS_EDIT);
  fn("CAPTION_CANCEL", o.CAPTION_CANCEL);
  fn("CAPTION_ABOUT", o.CAPTION_ABOUT);
  fn("CAPTION_CLOSE", o.CAPTION_CLOSE);
  fn("CAPTION_SITE", o.CAPTION_SITE);
  fn("CAPTION_SUPPORT", o.CAPTION_SUPPORT);
  fn("CAPTION_INFO_1", o.CAPTION_INFO_1);
  fn("CAPTION_INFO_2", o.CAPTION_INFO_2);
  fn("MSG_BAD_PROJECT_FORMAT", o.MSG_BAD_PROJECT_FORMAT);
  fn("MSG_ERROR_PASSWORD", o.MSG_ERROR_PASSWORD);
  fn("MSG_REPLAY_SHOW", o.MSG_REPLAY_SHOW);
  fn("WWW_MAIN", o.WWW_MAIN);
  fn("WWW_SUPPORT", o.WWW_SUPPORT);
}
}  // namespace

bool TLocalizationObject::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  TSlideObject::LoadFromXml(e, mode);
  // A missing text takes the current interface text of the same field.
  LoadCurrentTexts();
  ForEachPlayerText(*this, [&](const char* name, auto& field) {
    if (const TElementDocXML* c = e.FindChild(name)) field = c->Text;
  });
  return true;
}

bool TLocalizationObject::SaveToXml(TElementDocXML& e, TXmlMode mode) const {
  TSlideObject::SaveToXml(e, mode);
  ForEachPlayerText(*this, [&](const char* name, const auto& field) { WriteXmlString(&e, name, field); });
  return true;
}

// ---------------------------------------------------------------------------------------------
// Slides

TSlide::TSlide(IRandom* random) {
  IRandom& r = random ? *random : ModelRandom();
  if (r.Random(10) > 6) {
    EffectMask = RandomMaskTable[static_cast<size_t>(r.Random(19))] - 1;
    Effect = MaskEffectIndex();
  } else {
    EffectMask = -1;
    Effect = RandomEffectTable[static_cast<size_t>(r.Random(43))] - 1;
  }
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
  for (const auto& obj : o.Objects) Objects.push_back(obj->Clone());
}

void TSlide::SetEffect(int effect) {
  if (effect == Effect) return;
  if (Effect == CutEffectIndex) EffectInterval = -1;
  if (effect == CutEffectIndex) EffectInterval = 300;
  Effect = effect;
}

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

int TSlide::IndexOfType(int type) const {
  for (int i = 0; i < GetObjectCount(); ++i)
    if (Objects[static_cast<size_t>(i)]->Type == type) return i;
  return -1;
}

int TSlide::IndexOfAutoText() const {
  for (int i = 0; i < GetObjectCount(); ++i) {
    const auto* t = dynamic_cast<const TTextObject*>(Objects[static_cast<size_t>(i)].get());
    if (t && t->AT) return i;
  }
  return -1;
}

void TSlide::DeleteTextObjects() {
  std::erase_if(Objects, [](const auto& o) { return dynamic_cast<const TTextObject*>(o.get()) != nullptr; });
}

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

bool TSlide::SaveToXml(TElementDocXML& e, TXmlMode mode) const {
  WriteXmlString(&e, "Name", Name);
  WriteXmlBool(&e, "Enabled", Enabled);
  if (mode != xmTemplate) {
    WriteXmlInt(&e, "TimeInterval", TimeInterval);
    WriteXmlInt(&e, "EffectMask", EffectMask);
    WriteXmlBool(&e, "2Passes", TwoPasses);
    WriteXmlInt(&e, "EffectInterval", EffectInterval);
    WriteXmlInt(&e, "Effect", Effect);
  }
  if (mode == xmShow) {
    WriteXmlInt(&e, "StartPos", StartPos);
    WriteXmlInt(&e, "EndPos", EndPos);
    WriteXmlInt(&e, "MaskStartPos", MaskStartPos);
    WriteXmlInt(&e, "MaskEndPos", MaskEndPos);
    return true;
  }
  WriteXmlInt(&e, "CountObjects", GetObjectCount());
  for (int i = 0; i < GetObjectCount(); ++i) {
    TElementDocXML* oe = e.AddChild("Object" + std::to_string(i));
    if (!Objects[static_cast<size_t>(i)]->SaveToXml(*oe, mode)) break;
  }
  return true;
}

namespace {
std::unique_ptr<TSlideObject> NewSlideObject(int type) {
  switch (type) {
    case otBackground:
      return std::make_unique<TBackgroundObject>();
    case otImage:
      return std::make_unique<TImageObject>();
    case otText:
      return std::make_unique<TTextObject>();
    case otTheme:
      return std::make_unique<TThemeObject>();
    case otDVDMenu:
      return std::make_unique<TDVDMenuObject>();
    default:
      return nullptr;
  }
}

// "Object<n>" with n in decimal without leading zeros, or -1.
std::int64_t ObjectElementIndex(const std::string& name) {
  constexpr std::string_view kPrefix = "Object";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  const std::string_view digits = std::string_view(name).substr(kPrefix.size());
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return -1;
  std::int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}
}  // namespace

bool TSlide::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  Name = ReadXmlString(&e, "Name", "");
  Enabled = ReadXmlBool(&e, "Enabled", true);
  if (mode != xmTemplate) {
    TimeInterval = ReadXmlInt32(&e, "TimeInterval", 4000);
    EffectMask = CheckedTableValue(ReadXmlInt32(&e, "EffectMask", -1), -1, MaskCount - 1, -1);
    TwoPasses = ReadXmlBool(&e, "2Passes", false);
    EffectInterval = ReadXmlInt32(&e, "EffectInterval", 4000);
    const int def = ModelRandom().Random(CutEffectIndex);
    // -1 stands for a random transition; anything outside the table reads as the default.
    SetEffect(CheckedTableValue(ReadXmlInt32(&e, "Effect", def), -1, TransitionCount - 1, def));
  }
  if (mode == xmShow) {
    StartPos = ReadXmlInt64(&e, "StartPos", -1);
    EndPos = ReadXmlInt64(&e, "EndPos", -1);
    MaskStartPos = ReadXmlInt64(&e, "MaskStartPos", -1);
    MaskEndPos = ReadXmlInt64(&e, "MaskEndPos", -1);
    return true;
  }
  // The stored count only bounds the indices read: the elements actually present are taken in
  // index order, so a huge count costs nothing.
  const std::int64_t count = ReadXmlInt32(&e, "CountObjects", 0);
  std::vector<std::pair<std::int64_t, const TElementDocXML*>> present;
  for (const auto& c : e.Children) {
    const std::int64_t i = ObjectElementIndex(c->Name);
    if (i >= 0 && i < count) present.emplace_back(i, c.get());
  }
  std::stable_sort(present.begin(), present.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::int64_t last = -1;
  for (const auto& [i, oe] : present) {
    if (i == last) continue;  // only the first element of a name is read
    last = i;
    const int type = ReadXmlInt32(oe, "Type", 0);
    std::unique_ptr<TSlideObject> obj = NewSlideObject(type);
    if (!obj) continue;
    obj->LoadFromXml(*oe, mode);
    Objects.push_back(std::move(obj));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Password

namespace {
constexpr std::string_view kHashTag = "$lumetra-sha256$";
constexpr int kHashIterations = 20000;

QByteArray Stretch(const QByteArray& salt, const std::string& password, int iterations) {
  QByteArray pw(password.data(), qsizetype(password.size()));
  QByteArray h = QCryptographicHash::hash(salt + pw, QCryptographicHash::Sha256);
  for (int i = 1; i < iterations; ++i)
    h = QCryptographicHash::hash(h + salt + pw, QCryptographicHash::Sha256);
  return h;
}

struct TParsedHash {
  int iterations = 0;
  QByteArray salt, hash;
};

bool ParseHash(const std::string& stored, TParsedHash& out) {
  if (stored.compare(0, kHashTag.size(), kHashTag) != 0) return false;
  const std::string rest = stored.substr(kHashTag.size());
  const size_t a = rest.find('$');
  if (a == std::string::npos) return false;
  const size_t b = rest.find('$', a + 1);
  if (b == std::string::npos) return false;
  const auto it = ParseXmlInt(rest.substr(0, a));
  if (!it || *it < 1 || *it > 10000000) return false;
  out.iterations = static_cast<int>(*it);
  out.salt = QByteArray::fromHex(QByteArray::fromStdString(rest.substr(a + 1, b - a - 1)));
  out.hash = QByteArray::fromHex(QByteArray::fromStdString(rest.substr(b + 1)));
  return out.salt.size() >= 8 && out.hash.size() == 32;
}
}  // namespace

std::string HashProjectPassword(const std::string& password, IRandom& random) {
  if (password.empty()) return {};
  QByteArray salt(16, '\0');
  for (auto& c : salt) c = static_cast<char>(random.Random(256));
  const QByteArray h = Stretch(salt, password, kHashIterations);
  return std::string(kHashTag) + std::to_string(kHashIterations) + "$" + salt.toHex().toStdString() + "$" +
         h.toHex().toStdString();
}

bool IsPasswordHash(const std::string& stored) {
  TParsedHash p;
  return ParseHash(stored, p);
}

bool CheckProjectPassword(const std::string& stored, const std::string& typed) {
  TParsedHash p;
  if (!ParseHash(stored, p)) return stored == typed;  // a clear value from an older file
  const QByteArray h = Stretch(p.salt, typed, p.iterations);
  // Compare without an early exit.
  unsigned diff = 0;
  for (qsizetype i = 0; i < h.size(); ++i) diff |= static_cast<unsigned char>(h[i] ^ p.hash[i]);
  return diff == 0;
}

// ---------------------------------------------------------------------------------------------
// The project

TSlideShow::TSlideShow() {
  if (TextFieldKeys.empty()) InitTextFields();
  ScreenProportion = static_cast<std::uint8_t>(DetectScreenProportion());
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
  std::string name = BareName(FileName);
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
  if (name == Theme.FileName) return;
  Theme.FileName = name;
  Theme.Update(Renderer);
  Modified = true;
}

int TSlideShow::GetFadeMode() const {
  if (!FaderEnabled) return 0;
  if (!AutoMode) return 1;
  if ((EventEndShow != 1 && EventEndShow != 2) || BeginPlayMusic) return 2;
  return 1;
}

bool TSlideShow::RenderSlide(TBitmap32& bitmap, int index, int width, int height, bool withTheme) {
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
  Password = HashProjectPassword(clear, ModelRandom());
  Modified = true;
}

bool TSlideShow::CheckPassword(const std::string& typed) const {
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
  ScreenProportion = static_cast<std::uint8_t>(DetectScreenProportion());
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
  SetThemeName("");
  Theme.Clear();
  AutoText = false;
  ResetAutoText();
  // A new project starts unmodified, also when a theme had to be dropped.
  Modified = false;
}

void TSlideShow::ClearSlides() {
  Slides.clear();
  SlideFiles.clear();
  if (VideoLine) VideoLine->Clear();
  Modified = true;
}

void TSlideShow::ClearMusic() {
  Music.clear();
  Modified = true;
}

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
  if (VideoLine) RenderSlide(bmp, index, VideoLine->FrameWidth(), VideoLine->FrameHeight(), true);
  return bmp;
}

void TSlideShow::FitSlideToTheme(TSlide& s) {
  s.EffectMask = -1;
  s.TwoPasses = false;
  s.SetEffect(Renderer ? Renderer->ThemeCompatibleEffect(s.Effect, ModelRandom()) : s.Effect);
  if (s.Effect == MaskEffectIndex())
    s.EffectMask = RandomMaskTable[static_cast<size_t>(ModelRandom().Random(19))] - 1;
}

int TSlideShow::AddSlide(std::unique_ptr<TSlide> slide) {
  if (!slide) {
    ShowMessageBox(MSG_FILE_NOT_FOUND, MB_ICONERROR);
    return -1;
  }
  TSlide& s = *slide;
  Slides.push_back(std::move(slide));
  const int index = GetSlideCount() - 1;
  s.Index = index;
  if (!GetThemeName().empty()) FitSlideToTheme(s);
  const TImageObject* img = s.FirstImage();
  SlideFiles.push_back(img ? img->FileName : std::string());
  UpdateAutoText(index);
  if (VideoLine) VideoLine->AddFrame(RenderThumbnail(index), GetEffectIcon(s), s.Name);
  Modified = true;
  return index;
}

namespace {
bool IsExistingFile(const std::string& fileName) {
  std::error_code ec;
  return !fileName.empty() && std::filesystem::exists(fileName, ec) &&
         !std::filesystem::is_directory(fileName, ec);
}

std::unique_ptr<TSlide> NewImageSlide(const std::string& fileName, bool stretch) {
  auto slide = std::make_unique<TSlide>();
  auto img = std::make_unique<TImageObject>();
  img->FileName = fileName;
  img->Stretch = stretch;
  slide->AddObject(std::move(img));
  slide->Name = BareName(fileName);
  return slide;
}
}  // namespace

int TSlideShow::AddImageFile(const std::string& fileName) {
  if (!IsExistingFile(fileName)) {
    ShowMessageBox(MSG_FILE_NOT_FOUND, MB_ICONERROR);
    return -1;
  }
  auto slide = NewImageSlide(fileName, !GetThemeName().empty());
  TSlide& s = *slide;
  Slides.push_back(std::move(slide));
  const int index = GetSlideCount() - 1;
  s.Index = index;
  UpdateAutoText(index);
  if (!GetThemeName().empty()) FitSlideToTheme(s);
  SlideFiles.push_back(fileName);
  if (VideoLine) VideoLine->AddFrame(RenderThumbnail(index), GetEffectIcon(s), s.Name);
  Modified = true;
  return index;
}

void TSlideShow::RenumberFrom(int index) {
  for (int i = std::max(index, 0); i < GetSlideCount(); ++i) Slides[static_cast<size_t>(i)]->Index = i;
}

int TSlideShow::InsertPrepared(int index, std::unique_ptr<TSlide> slide) {
  TSlide& s = *slide;
  Slides.insert(Slides.begin() + index, std::move(slide));
  RenumberFrom(index);
  UpdateAutoText(index);
  if (!GetThemeName().empty()) FitSlideToTheme(s);
  const TImageObject* img = s.FirstImage();
  SlideFiles.insert(SlideFiles.begin() + index, img ? img->FileName : std::string());
  if (VideoLine) VideoLine->InsertFrame(index, RenderThumbnail(index), GetEffectIcon(s), s.Name);
  Modified = true;
  return index;
}

int TSlideShow::InsertImageFile(int index, const std::string& fileName) {
  if (index < 0 || index >= GetSlideCount() || !IsExistingFile(fileName)) return -1;
  // An inserted picture keeps its own shape even under a theme.
  return InsertPrepared(index, NewImageSlide(fileName, false));
}

int TSlideShow::InsertSlide(int index, std::unique_ptr<TSlide> slide) {
  if (!slide || index < 0 || index > GetSlideCount()) return -1;
  return InsertPrepared(index, std::move(slide));
}

bool TSlideShow::DeleteSlide(int index) {
  if (index < 0 || index >= GetSlideCount()) return false;
  if (VideoLine) VideoLine->DeleteFrame(index);
  if (static_cast<size_t>(index) < SlideFiles.size()) SlideFiles.erase(SlideFiles.begin() + index);
  Slides.erase(Slides.begin() + index);
  RenumberFrom(index);
  Modified = true;
  return true;
}

void TSlideShow::MoveSlide(int from, int before) {
  const int count = GetSlideCount();
  if (from == before || before == from + 1 || from < 0 || from >= count || before < 0 || before > count)
    return;
  if (VideoLine) VideoLine->MoveFrame(from, before);
  const int to = from < before ? before - 1 : before;
  auto moveItem = [from, to](auto& list) {
    auto item = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(item));
  };
  SlideFiles.resize(Slides.size());
  moveItem(SlideFiles);
  moveItem(Slides);
  RenumberFrom(0);
  Modified = true;
}

void TSlideShow::SetSlideEffect(int index, int effect, bool twoPasses, int mask) {
  TSlide* s = GetSlide(index);
  if (!s) return;
  s->EffectMask = mask;
  s->TwoPasses = twoPasses;
  s->SetEffect(effect);
  if (VideoLine) VideoLine->SetEffectPicture(index, GetEffectIcon(*s));
  Modified = true;
}

void TSlideShow::SetEffectForAll(int effect, bool twoPasses, int mask) {
  if (effect < 0 || !EffectImages || !EffectImages->HasList(IEffectIcons::Standard) ||
      !EffectImages->HasList(IEffectIcons::Mask) || !EffectImages->HasList(IEffectIcons::TwoPass))
    return;
  const bool modified = Modified;
  for (int i = 0; i < GetSlideCount(); ++i) SetSlideEffect(i, effect, twoPasses, mask);
  Modified = modified;
}

void TSlideShow::FitEffectsToTheme() {
  for (auto& s : Slides) FitSlideToTheme(*s);
}

void TSlideShow::ResetSlideDurations() {
  for (auto& s : Slides) s->TimeInterval = -1;
}

void TSlideShow::ResetEffectDurations() {
  for (auto& s : Slides) s->EffectInterval = s->Effect == CutEffectIndex ? 300 : -1;
}

int TSlideShow::SlideDisplayTime(const TSlide& s) const {
  return s.TimeInterval > 0 ? s.TimeInterval : DefaultInterval;
}

int TSlideShow::SlideEffectTime(const TSlide& s) const {
  return s.EffectInterval > 0 ? s.EffectInterval : DefaultEffectInterval;
}

std::int64_t TSlideShow::GetSlideStartTime(int n) const {
  const int last = n < 0 ? GetSlideCount() : std::min(n, GetSlideCount());
  std::int64_t total = 0;
  for (int i = 0; i < last; ++i) {
    const TSlide& s = *Slides[static_cast<size_t>(i)];
    total += std::int64_t(SlideDisplayTime(s)) + SlideEffectTime(s);
  }
  return total;
}

void TSlideShow::FitDurationsToMusic() {
  if (Slides.empty()) return;
  std::int64_t total = 0;
  for (const auto& m : Music) total += std::max<std::int64_t>(m->Duration, 0);
  ResetSlideDurations();
  ResetEffectDurations();
  const double perSlide = double(total) / double(GetSlideCount());
  auto toInt = [](double v) { return static_cast<int>(std::min<double>(RoundHalfEven(v), INT32_MAX)); };
  DefaultInterval = toInt(perSlide * 0.75);
  DefaultEffectInterval = toInt(perSlide * 0.25);
}

int TSlideShow::AddMusicFile(const std::string& fileName, std::int64_t duration) {
  if (!IsExistingFile(fileName)) {
    ShowMessageBox(MSG_FILE_NOT_FOUND + "\r\n" + fileName, MB_ICONERROR);
    return -1;
  }
  auto m = std::make_unique<TSoundObject>();
  m->FileName = fileName;
  m->Duration = duration;
  Music.push_back(std::move(m));
  Modified = true;
  return GetMusicCount() - 1;
}

bool TSlideShow::ContainsFile(const std::string& fileName) const {
  return std::find(SlideFiles.begin(), SlideFiles.end(), fileName) != SlideFiles.end();
}

void TSlideShow::RefreshSlideFrame(int index) {
  TSlide* s = GetSlide(index);
  if (!s || !VideoLine) return;
  VideoLine->SetFramePicture(index, RenderThumbnail(index));
  VideoLine->SetEffectPicture(index, GetEffectIcon(*s));
}

void TSlideShow::RefreshImageFile(const std::string& fileName) {
  for (int i = 0; i < GetSlideCount() && static_cast<size_t>(i) < SlideFiles.size(); ++i) {
    if (SlideFiles[static_cast<size_t>(i)] != fileName) continue;
    RefreshSlideFrame(i);
    // The main window shows the selected slide again, now with the changed picture.
    if (VideoLine && VideoLine->Focused() && VideoLine->GetSelectedIndex() != -1 &&
        !VideoLine->TransitionCellSelected())
      VideoLine->NotifySelectFrame(VideoLine->GetSelectedIndex());
  }
}

void TSlideShow::StretchAllImages(bool force) {
  Modified = true;
  for (auto& s : Slides) {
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
  if (code < 0 || code > 5 || code == ScreenProportion) return;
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
  if (!TextFieldKeys.empty()) t.Text = CAPTION_SLIDE_NUM + "[&" + TextFieldKeys[0] + "]";
}

void TSlideShow::ApplyAutoText(TTextObject* o) const {
  if (!o) return;
  const TTextObject& t = AutoTextObject;
  const int ph = ProportionHeight(ScreenProportion);
  const int h = t.H;
  const std::int64_t bottom = std::int64_t(ph) - h - 32;
  const std::int64_t middle = (std::int64_t(ph) - h) / 2;
  auto clamp32 = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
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

void TSlideShow::UpdateAutoText(int index) {
  auto update = [this](TSlide& s) {
    const int at = s.IndexOfAutoText();
    if (at >= 0) {
      if (AutoText)
        ApplyAutoText(static_cast<TTextObject*>(s.GetObject(at)));
      else
        s.DeleteObject(at);
    } else if (AutoText) {
      auto t = std::make_unique<TTextObject>();
      ApplyAutoText(t.get());
      s.AddObject(std::move(t));
    }
  };
  if (TSlide* s = GetSlide(index)) {
    update(*s);
  } else {
    for (auto& sl : Slides) update(*sl);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

void TSlideShow::SaveSettings(TElementDocXML& s, TXmlMode mode, const TXmlWriteOptions& options) {
  WriteXmlBool(&s, "RandomSlides", RandomSlides);
  WriteXmlBool(&s, "AutoMode", AutoMode);
  WriteXmlBool(&s, "ShowPlayer", ShowPlayer);
  WriteXmlInt(&s, "CursorMode", CursorMode);
  WriteXmlInt(&s, "EventEndShow", EventEndShow);
  WriteXmlInt(&s, "DefaultInterval", DefaultInterval);
  WriteXmlInt(&s, "DefaultEffectInterval", DefaultEffectInterval);
  WriteXmlBool(&s, "FullScreen", FullScreen);
  WriteXmlInt(&s, "WindowWidth", WindowWidth);
  WriteXmlInt(&s, "WindowHeight", WindowHeight);
  WriteXmlInt(&s, "ScreenProportion", ScreenProportion);
  WriteXmlInt(&s, "BorderWidth", BorderWidth);
  WriteXmlInt(&s, "BorderHeight", BorderHeight);
  WriteXmlString(&s, "WindowTitle", WindowTitle);
  // A show file goes to other machines: it names no local file.
  WriteXmlString(&s, "IconName", mode == xmShow ? std::string() : IconName);
  WriteXmlBool(&s, "ImageBorder", ImageBorder);
  WriteXmlInt(&s, "ImageBorderColor", ImageBorderColor);
  WriteXmlInt(&s, "ImageBorderWidth", ImageBorderWidth);
  WriteXmlInt(&s, "FillStyle", FillStyle);
  WriteXmlInt(&s, "FillColor1", FillColor1);
  WriteXmlInt(&s, "FillColor2", FillColor2);
  WriteXmlInt(&s, "GradientStyle", GradientStyle);
  WriteXmlString(&s, "PictureName", PictureName);
  WriteXmlInt(&s, "PictureStyle", PictureStyle);
  WriteXmlBool(&s, "RandomMusic", RandomMusic);
  WriteXmlBool(&s, "RepeatMusic", RepeatMusic);
  WriteXmlBool(&s, "BeginPlayMusic", BeginPlayMusic);
  WriteXmlBool(&s, "FaderEnabled", FaderEnabled);
  WriteXmlInt(&s, "FaderIn", FaderIn);
  WriteXmlInt(&s, "FaderOut", FaderOut);
  // The password never leaves in clear: project files get its salted hash, show files and the
  // slide server's text nothing.
  std::string password;
  if (mode != xmShow && options.WithPassword && !Password.empty()) {
    if (!IsPasswordHash(Password)) Password = HashProjectPassword(Password, ModelRandom());
    password = Password;
  }
  WriteXmlString(&s, "Password", password);
  if (mode == xmShow) {
    const int w = options.ExportFrameWidth > 0 ? options.ExportFrameWidth : 1600;
    const int h =
        options.ExportFrameHeight > 0 ? options.ExportFrameHeight : ProportionHeight(ScreenProportion);
    TFloatRect r{0, 0, 0, 0};
    if (!(Renderer && Theme.FrameBitmap && Renderer->GetFrameRect(Theme, w, h, r)))
      r = TFloatRect{0, 0, 0, 0};
    WriteXmlInt(&s, "EffectL", Round(r.Left));
    WriteXmlInt(&s, "EffectT", Round(r.Top));
    WriteXmlInt(&s, "EffectR", Round(r.Right));
    WriteXmlInt(&s, "EffectB", Round(r.Bottom));
    WriteXmlInt(&s, "IconStartPos", options.IconStartPos);
    WriteXmlInt(&s, "IconEndPos", options.IconEndPos);
  } else {
    WriteXmlString(&s, "ThemeName", Theme.FileName);
    WriteXmlBool(&s, "AutoText", AutoText);
    WriteXmlInt(&s, "AutoTextPos", AutoTextPos);
    AutoTextObject.SaveToXml(*s.AddChild("AutoTextObject"), xmProject);
  }
}

std::string TSlideShow::SaveToXmlText(TXmlMode mode, const TXmlWriteOptions& options) {
  TSimploXML xml;
  xml.NewDocument("LumetraProject");
  TElementDocXML* root = xml.GetRoot();
  root->Children.reserve(2 + Music.size() + Slides.size());
  SaveSettings(*root->AddChild("Settings"), mode, options);
  if (mode == xmShow) Localization.SaveToXml(*root->AddChild("Localization"), mode);
  for (const auto& m : Music) m->WriteTrackXml(*root->AddChild("MusicTrack"), mode == xmShow);
  for (const auto& s : Slides) s->SaveToXml(*root->AddChild("Slide"), mode);
  return xml.SaveToString();
}

std::string TSlideShow::SaveToStreamText(TXmlMode mode, const TXmlWriteOptions& options) {
  std::string text = NormalizeLineBreaks(SaveToXmlText(mode, options));
  text += "\r\n";
  return text;
}

void TSlideShow::SaveToStream(std::ostream& stream, TXmlMode mode, const TXmlWriteOptions& options) {
  const std::string text = SaveToStreamText(mode, options);
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool TSlideShow::SaveToFile(const std::string& fileName) {
  try {
    const std::string text = SaveToStreamText(xmProject);
    // Written beside the target and renamed over it: a failed save leaves the old file intact.
    QSaveFile f(QString::fromUtf8(fileName.c_str()));
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error(f.errorString().toStdString());
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size()))
      throw std::runtime_error(f.errorString().toStdString());
    if (!f.commit()) throw std::runtime_error(f.errorString().toStdString());
  } catch (const std::exception& e) {
    ShowMessageBox(MSG_ERROR_WRITE + "\r\n" + e.what(), MB_ICONERROR);
    return false;
  }
  FileName = fileName;
  Modified = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TSlideShow::LoadSettings(const TElementDocXML& s) {
  RandomSlides = ReadXmlBool(&s, "RandomSlides", false);
  AutoMode = ReadXmlBool(&s, "AutoMode", true);
  ShowPlayer = ReadXmlBool(&s, "ShowPlayer", false);
  CursorMode = ReadXmlInt32(&s, "CursorMode", 3000);
  EventEndShow = ReadXmlByte(&s, "EventEndShow", 0);
  DefaultInterval = ReadXmlInt32(&s, "DefaultInterval", 4000);
  DefaultEffectInterval = ReadXmlInt32(&s, "DefaultEffectInterval", 1000);
  FullScreen = ReadXmlBool(&s, "FullScreen", true);
  WindowWidth = ReadXmlWord(&s, "WindowWidth", 800);
  WindowHeight = ReadXmlWord(&s, "WindowHeight", 600);
  ScreenProportion =
      static_cast<std::uint8_t>(CheckedTableValue(ReadXmlByte(&s, "ScreenProportion", 0), 0, 5, 0));
  BorderWidth = ReadXmlWord(&s, "BorderWidth", 0);
  BorderHeight = ReadXmlWord(&s, "BorderHeight", 0);
  WindowTitle = ReadXmlString(&s, "WindowTitle", "");
  IconName = ReadXmlString(&s, "IconName", "");
  ImageBorder = ReadXmlBool(&s, "ImageBorder", false);
  ImageBorderColor = ReadXmlInt32(&s, "ImageBorderColor", 0xFFFFFF);
  ImageBorderWidth = ReadXmlInt32(&s, "ImageBorderWidth", 0);
  FillStyle = ReadXmlByte(&s, "FillStyle", 0);
  FillColor1 = ReadXmlInt32(&s, "FillColor1", 0);
  FillColor2 = ReadXmlInt32(&s, "FillColor2", 0x808080);
  GradientStyle = static_cast<std::uint8_t>(CheckedTableValue(ReadXmlByte(&s, "GradientStyle", 0), 0, 23, 0));
  PictureName = ReadXmlString(&s, "PictureName", "");
  PictureStyle = ReadXmlByte(&s, "PictureStyle", 0);
  RandomMusic = ReadXmlBool(&s, "RandomMusic", false);
  RepeatMusic = ReadXmlBool(&s, "RepeatMusic", false);
  BeginPlayMusic = ReadXmlBool(&s, "BeginPlayMusic", false);
  FaderEnabled = ReadXmlBool(&s, "FaderEnabled", false);
  FaderIn = ReadXmlInt32(&s, "FaderIn", 3000);
  FaderOut = ReadXmlInt32(&s, "FaderOut", 3000);
  Password = ReadXmlString(&s, "Password", "");
  SetThemeName(ReadXmlString(&s, "ThemeName", ""));
  AutoText = ReadXmlBool(&s, "AutoText", false);
  AutoTextPos = ReadXmlInt32(&s, "AutoTextPos", 0);
  if (const TElementDocXML* at = s.FindChild("AutoTextObject")) AutoTextObject.LoadFromXml(*at, xmProject);
  if (VideoLine) {
    const int w = TimelineFrameWidth(ScreenProportion);
    if (w > 0) VideoLine->SetFrameWidth(w);
  }
}

int TSlideShow::AddSlideFromXml(const TElementDocXML& element, TXmlMode mode) {
  auto slide = std::make_unique<TSlide>();
  slide->LoadFromXml(element, mode);
  return AddSlide(std::move(slide));
}

void TSlideShow::AddMusicFromXml(const TElementDocXML& element, bool withPositions) {
  auto m = std::make_unique<TSoundObject>();
  m->ReadTrackXml(element, withPositions);
  if (m->Type == otSound) Music.push_back(std::move(m));
}

bool TSlideShow::LoadFromXmlText(std::string_view text, TXmlMode mode) {
  if (loading_) throw ELoadInProgress();
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(loading_);

  if (text.substr(0, 5) != "<?xml") throw EProjectFormat();
  InitTextFields();
  TSimploXML xml;
  xml.LoadFromString(text);
  IProgress* progress = ProgressForm;
  bool cancelled = false;
  bool started = false;
  try {
    if (progress) {
      progress->Prepare(true);
      progress->SetMax(100);
      progress->SetPosition(0);
      progress->Show();
      progress->ProcessEvents();
    }
    const TElementDocXML* root = xml.GetRoot();
    if (!root || root->Name != "LumetraProject" || root->Children.empty()) throw EProjectFormat();
    started = true;
    NewProject();
    const size_t n = root->Children.size();
    for (size_t i = 0; i < n; ++i) {
      if (progress) {
        progress->ProcessEvents();
        progress->SetPosition(Round(double(i) / double(n) * 100.0));
        if (progress->Cancelled()) {
          cancelled = true;
          break;
        }
      }
      const TElementDocXML& c = *root->Children[i];
      if (c.Name == "Settings")
        LoadSettings(c);
      else if (c.Name == "Slide")
        AddSlideFromXml(c, mode);
      else if (c.Name == "MusicTrack")
        AddMusicFromXml(c, mode == xmShow);
    }
    if (!Slides.empty() && VideoLine) {
      VideoLine->SelectFrame(0);
      VideoLine->ScrollToStart();
    }
    if (cancelled) NewProject();
    if (progress) progress->Hide();
  } catch (...) {
    if (progress) progress->Hide();
    // A half-read project must not pass for the previous one: whatever was read goes.
    if (started) NewProject();
    throw;
  }
  return !cancelled;
}

bool TSlideShow::LoadFromStream(std::istream& stream, TXmlMode mode) {
  std::ostringstream ss;
  ss << stream.rdbuf();
  return LoadFromXmlText(DecodeFileText(ss.str()), mode);
}

std::string TSlideShow::LoadFromFile(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return MSG_FILE_NOT_FOUND;
  if (loading_) return MSG_LOAD_IN_PROGRESS;
  try {
    if (static_cast<std::size_t>(st.st_size) > TSimploXML::kMaxFileSize) throw EProjectFormat();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error(std::strerror(errno));
    const bool complete = LoadFromStream(in, xmProject);
    Modified = false;
    if (!complete) return MSG_ABORT_LOAD_PROJECT;
    FileName = fileName;
    return {};
  } catch (const std::exception& e) {
    return MSG_FILE_NOT_FOUND + "\r\n" + e.what();
  }
}

}  // namespace lumetra
