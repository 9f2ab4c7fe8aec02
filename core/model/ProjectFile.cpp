// The project file format: the project, its slides and their objects read from and written to
// the XML document in its three modes (project, show, template).
#include "core/model/ProjectFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_textutils.h"
#include "core/model/PasswordHash.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/xml/TextEncoding.h"
#include "core/xml/XmlValues.h"
#include "platform/SafeFile.h"
#include "platform/pixels/RegularFile.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {

// Levels below the root a project may have; ours have at most four (a value of a slide's object).
constexpr std::size_t kMaxProjectDepth = 16;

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
std::string CopyIntoTemplate(const std::string& file, const std::string& folder) {
  if (file.empty() || folder.empty()) return {};
  try {
    namespace fs = std::filesystem;
    const std::string name = BareFileName(file);
    if (name.empty() || !fs::is_regular_file(file)) return {};
    const fs::path bare(name);
    const std::string stem = bare.stem().string(), ext = bare.extension().string();
    for (int n = 1; n < 1000; ++n) {
      const std::string candidate = n == 1 ? name : stem + " (" + std::to_string(n) + ")" + ext;
      const fs::path target = fs::path(folder) / candidate;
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

// Calls f with every picture name of slide.
template <typename F>
void ForEachPictureName(TSlide& slide, F f) {
  for (const auto& o : slide.Objects) {
    if (auto* b = dynamic_cast<TBackgroundObject*>(o.get()))
      f(b->PictureName);
    else if (auto* p = dynamic_cast<TImageObject*>(o.get()))
      f(p->FileName);
  }
}

// A picture name as a template stores it: the bare name of a picture already copied into the
// template's folder; "" for none, or for a path (a picture that was not copied in).
std::string TemplatePictureName(const std::string& name) {
  return name.find('/') == std::string::npos ? BareFileName(name) : std::string();
}

// A caption's text, of at most MaxCaptionTextChars characters: a longer one is cut (cut is set)
// and only what is kept is copied.
std::string ReadCaptionText(const TElementDocXML& e, bool& cut) {
  cut = false;
  const TElementDocXML* t = GetXmlElement(&e, "Text");
  if (!t) return {};
  const std::size_t size = Utf8PrefixSize(t->Text, MaxCaptionTextChars);
  cut = size < t->Text.size();
  return t->Text.substr(0, size);
}

int CheckedTableValue(int value, int min, int max, int def) {
  return value < min || value > max ? def : value;
}

// Whether a file stores the value of an element with its line breaks as they are: a file name,
// and a slide's name, which is taken from its photo's file name. Every other text stores its
// breaks as CR LF, the form captions typed on Windows have. The reader takes every value as it
// stands: so these open again as they were saved, and older files read as they always did.
bool KeepsItsLineBreaks(std::string_view name) {
  return name == "Name" || IsFileNameElement(name);
}

}  // namespace

bool IsFileNameElement(std::string_view name) {
  return name == "FileName" || name == "PictureName" || name == "IconName" || name == "ThemeName" ||
         name == "TextureName" || name == "MusicFileName";
}

EProjectTooLarge::EProjectTooLarge() : std::runtime_error(MSG_PROJECT_TOO_LARGE) {}

void CheckProjectExtent(const TElementDocXML::TExtent& extent, const TProjectFileBounds& bounds) {
  if (extent.Elements > bounds.MaxElements || extent.MinBytes > bounds.MaxFileSize) throw EProjectTooLarge();
}

std::string WithSlideObjectLimit(std::string text) {
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(MaxSlideObjects));
  return text;
}

std::string SlideObjectsCutText(const std::vector<int>& slides) {
  if (slides.empty()) return {};
  std::string text = WithSlideObjectLimit(MSG_SLIDE_OBJECTS_CUT);
  for (int i : slides) text += "\r\n" + CAPTION_SLIDE_NUM + std::to_string(i + 1);
  return text;
}

std::string ProjectFileText(TSimploXML& xml, const TProjectFileBounds& bounds) {
  constexpr std::string_view kEnd = "\r\n";
  if (TElementDocXML* root = xml.GetRoot()) {
    if (root->Extent().Elements > bounds.MaxElements) throw EProjectTooLarge();
    // Documents of ours are a few levels deep; the walk keeps its own stack all the same.
    std::vector<TElementDocXML*> stack{root};
    while (!stack.empty()) {
      TElementDocXML* e = stack.back();
      stack.pop_back();
      if (!e->Text.empty() && !KeepsItsLineBreaks(e->Name)) e->Text = NormalizeLineBreaks(e->Text);
      for (const auto& c : e->Children) stack.push_back(c.get());
    }
  }
  std::string text;
  if (bounds.MaxFileSize < kEnd.size() || !xml.SaveToString(text, bounds.MaxFileSize - kEnd.size()))
    throw EProjectTooLarge();
  text += kEnd;
  return text;
}

void CopyTemplatePictures(TSlide& slide, const std::string& folder) {
  ForEachPictureName(slide, [&](std::string& name) { name = CopyIntoTemplate(name, folder); });
}

void ResolveTemplatePictures(TSlide& slide, const std::string& folder) {
  ForEachPictureName(slide, [&](std::string& name) {
    name = BareFileName(name);
    if (!name.empty()) name = folder + name;
  });
}

bool TSlideObject::LoadFromXml(const TElementDocXML& element, TXmlMode) {
  Type = ReadXmlInt32(&element, "Type", Type);
  return true;
}

bool TSlideObject::SaveToXml(TElementDocXML& element, TXmlMode) const {
  WriteXmlInt(&element, "Type", Type);
  return true;
}

bool TBackgroundObject::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  TSlideObject::LoadFromXml(e, mode);
  FillStyle = ReadXmlByte(&e, "FillStyle", 0);
  FillColor1 = ReadXmlInt32(&e, "FillColor1", 0);
  FillColor2 = ReadXmlInt32(&e, "FillColor2", 0x808080);
  GradientStyle =
      static_cast<std::uint8_t>(CheckedTableValue(ReadXmlByte(&e, "GradientStyle", 23), 0, 23, 23));
  PictureName = ReadXmlString(&e, "PictureName", "");
  if (mode == xmTemplate) PictureName = BareFileName(PictureName);
  PictureStyle = ReadXmlByte(&e, "PictureStyle", 0);
  return true;
}

bool TBackgroundObject::SaveToXml(TElementDocXML& e, TXmlMode mode) const {
  TSlideObject::SaveToXml(e, mode);
  WriteXmlInt(&e, "FillStyle", FillStyle);
  WriteXmlInt(&e, "FillColor1", FillColor1);
  WriteXmlInt(&e, "FillColor2", FillColor2);
  WriteXmlInt(&e, "GradientStyle", GradientStyle);
  WriteXmlString(&e, "PictureName", mode == xmTemplate ? TemplatePictureName(PictureName) : PictureName);
  WriteXmlInt(&e, "PictureStyle", PictureStyle);
  return true;
}

bool TImageObject::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  TSlideObject::LoadFromXml(e, mode);
  Stretch = ReadXmlBool(&e, "Stretch", false);
  UserPosition = ReadXmlBool(&e, "UserPosition", false);
  FileName = ReadXmlString(&e, "FileName", "");
  if (mode == xmTemplate) FileName = BareFileName(FileName);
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
  WriteXmlString(&e, "FileName", mode == xmTemplate ? TemplatePictureName(FileName) : FileName);
  WriteXmlInt(&e, "Left", Left);
  WriteXmlInt(&e, "Top", Top);
  WriteXmlInt(&e, "Width", Width);
  WriteXmlInt(&e, "Height", Height);
  return true;
}

bool TSoundObject::ReadTrackXml(const TElementDocXML& e, bool withPositions) {
  Type = ReadXmlInt32(&e, "Type", 0);
  FileName = ReadXmlString(&e, "FileName", "");
  Duration = LimitTrackLength(ReadXmlInt64(&e, "Duration", 0));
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
    WriteXmlString(&e, "FileName", BareFileName(FileName));
  } else {
    WriteXmlString(&e, "FileName", FileName);
  }
  return true;
}

bool TTextObject::LoadFromXml(const TElementDocXML& e, TXmlMode mode) {
  TSlideObject::LoadFromXml(e, mode);
  L = ReadXmlInt32(&e, "L", 0);
  T = ReadXmlInt32(&e, "T", 0);
  W = ReadXmlInt32(&e, "W", 0);
  H = ReadXmlInt32(&e, "H", 0);
  Text = ReadCaptionText(e, TextCut);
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

bool TSlide::LoadFromXml(const TElementDocXML& e, TXmlMode mode, IRandom* random) {
  Name = ReadXmlString(&e, "Name", "");
  Enabled = ReadXmlBool(&e, "Enabled", true);
  if (mode != xmTemplate) {
    TimeInterval = LimitShowTime(ReadXmlInt32(&e, "TimeInterval", 4000));
    EffectMask = CheckedTableValue(ReadXmlInt32(&e, "EffectMask", -1), -1, MaskCount - 1, -1);
    TwoPasses = ReadXmlBool(&e, "2Passes", false);
    EffectInterval = LimitShowTime(ReadXmlInt32(&e, "EffectInterval", 4000));
    const int def = RandomStoredTransition(random ? *random : ModelRandom());
    // -1 stands for a random transition; anything outside the table reads as the default.
    SetEffect(CheckedTableValue(ReadXmlInt32(&e, "Effect", def), -1, TransitionTableCount - 1, def));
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
  ObjectsCut = false;
  for (const auto& [i, oe] : present) {
    if (i == last) continue;  // only the first element of a name is read
    last = i;
    const int type = ReadXmlInt32(oe, "Type", 0);
    std::unique_ptr<TSlideObject> obj = NewSlideObject(type);
    if (!obj) continue;
    if (GetObjectCount() >= MaxSlideObjects) {
      ObjectsCut = true;
      break;
    }
    obj->LoadFromXml(*oe, mode);
    Objects.push_back(std::move(obj));
  }
  return true;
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
    if (!IsPasswordHash(Password)) Password = HashProjectPassword(Password, RandomSource());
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

void TSlideShow::SaveToXml(TSimploXML& xml, TXmlMode mode, const TXmlWriteOptions& options,
                           const TProjectFileBounds* bounds) {
  xml.NewDocument("LumetraProject");
  TElementDocXML* root = xml.GetRoot();
  root->Children.reserve(2 + Music.size() + Slides.size());
  // A file's document is measured as it grows: one beyond the bounds stops within a slide of
  // them, however large the project.
  TElementDocXML::TExtent extent = root->Extent();
  extent.MinBytes += TSimploXML::kHeader.size() + 2;  // and the CR LF at the end
  auto written = [&](const TElementDocXML& e) {
    if (!bounds) return;
    const TElementDocXML::TExtent more = e.Extent();
    extent.Elements += more.Elements;
    extent.MinBytes += more.MinBytes;
    CheckProjectExtent(extent, *bounds);
  };
  TElementDocXML& settings = *root->AddChild("Settings");
  SaveSettings(settings, mode, options);
  written(settings);
  if (mode == xmShow) {
    TElementDocXML& texts = *root->AddChild("Localization");
    Localization.SaveToXml(texts, mode);
    written(texts);
  }
  for (const auto& m : Music) {
    TElementDocXML& e = *root->AddChild("MusicTrack");
    m->WriteTrackXml(e, mode == xmShow);
    written(e);
  }
  for (const auto& s : Slides) {
    TElementDocXML& e = *root->AddChild("Slide");
    s->SaveToXml(e, mode);
    written(e);
  }
}

std::string TSlideShow::SaveToXmlText(TXmlMode mode, const TXmlWriteOptions& options) {
  TSimploXML xml;
  SaveToXml(xml, mode, options, nullptr);
  return xml.SaveToString();
}

std::string TSlideShow::SaveToStreamText(TXmlMode mode, const TXmlWriteOptions& options) {
  TSimploXML xml;
  SaveToXml(xml, mode, options, &FileBounds);
  return ProjectFileText(xml, FileBounds);
}

void TSlideShow::SaveToStream(std::ostream& stream, TXmlMode mode, const TXmlWriteOptions& options) {
  const std::string text = SaveToStreamText(mode, options);
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool TSlideShow::SaveToFile(const std::string& fileName) {
  try {
    // A project the user made read-only is not replaced.
    RefuseReadOnlyTarget(fileName);
    const std::string text = SaveToStreamText(xmProject);
    // Written unnamed beside the target and put in its place only when complete: a failed or
    // killed save leaves the old file intact and nothing else behind.
    WriteFileSafely(fileName, text);
  } catch (const std::exception& e) {
    ShowMessageBox(Reporter(), MSG_ERROR_WRITE + "\r\n" + e.what(), MB_ICONERROR);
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
  CursorMode = LimitShowTime(ReadXmlInt32(&s, "CursorMode", 3000));
  EventEndShow = ReadXmlByte(&s, "EventEndShow", 0);
  DefaultInterval = LimitShowTime(ReadXmlInt32(&s, "DefaultInterval", 4000));
  DefaultEffectInterval = LimitShowTime(ReadXmlInt32(&s, "DefaultEffectInterval", 1000));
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
  FaderIn = LimitShowTime(ReadXmlInt32(&s, "FaderIn", 3000));
  FaderOut = LimitShowTime(ReadXmlInt32(&s, "FaderOut", 3000));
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
  auto slide = std::make_unique<TSlide>(&RandomSource());
  slide->LoadFromXml(element, mode, &RandomSource());
  return AddSlide(std::move(slide));
}

void TSlideShow::AddMusicFromXml(const TElementDocXML& element, bool withPositions) {
  auto m = std::make_unique<TSoundObject>();
  m->ReadTrackXml(element, withPositions);
  if (m->Type == otSound) Music.push_back(std::move(m));
}

namespace {
// Tells the user which captions of a project just read had texts too long to keep whole.
void ReportCutCaptions(TSlideShow& show) {
  std::string places;
  if (show.AutoTextObject.TextCut) places += "\r\n" + CAPTION_AUTOTEXT_TEMPLATE;
  for (int i = 0; i < show.GetSlideCount(); ++i) {
    const TSlide& slide = *show.GetSlide(i);
    const bool cut = std::any_of(slide.Objects.begin(), slide.Objects.end(), [](const auto& o) {
      const auto* t = dynamic_cast<const TTextObject*>(o.get());
      return t && t->TextCut;
    });
    if (cut) places += "\r\n" + CAPTION_SLIDE_NUM + std::to_string(i + 1);
  }
  if (places.empty()) return;
  std::string text = MSG_CAPTION_TEXT_CUT;
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(MaxCaptionTextChars));
  ShowMessageBox(show.Reporter(), text + places, MB_ICONWARNING);
}

// Tells the user which slides of a project just read held more objects than a slide holds.
void ReportCutSlides(TSlideShow& show) {
  std::vector<int> cut;
  for (int i = 0; i < show.GetSlideCount(); ++i)
    if (show.GetSlide(i)->ObjectsCut) cut.push_back(i);
  if (!cut.empty()) ShowMessageBox(show.Reporter(), SlideObjectsCutText(cut), MB_ICONWARNING);
}
}  // namespace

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
  xml.MaxElements = FileBounds.MaxElements;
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
    // No project nests more than a few levels: a deeper document is not one (and would take
    // whatever walks it down a long way).
    if (!root || root->Name != "LumetraProject" || root->Children.empty() ||
        root->DeeperThan(kMaxProjectDepth))
      throw EProjectFormat();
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
    if (!cancelled) {
      ReportCutSlides(*this);
      ReportCutCaptions(*this);
    }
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
  return LoadFromXmlText(DecodeFileText(std::move(ss).str()), mode);
}

std::string TSlideShow::LoadFromFile(const std::string& fileName) {
  // Read once into its own string, which the decoding keeps: a large file is not copied again.
  std::string bytes;
  const bool read = ReadRegularFile(fileName, bytes, FileBounds.MaxFileSize);
  const int err = read ? 0 : errno;
  // A FIFO, a device or a folder is no project: refused without waiting on it.
  if (err == ENOENT || err == ENOTDIR || err == EISDIR || err == EINVAL) return MSG_FILE_NOT_FOUND;
  if (loading_) return MSG_LOAD_IN_PROGRESS;
  // What saves of this file that were killed left beside it.
  RemoveStaleTemporariesOf(fileName);
  try {
    if (err == EFBIG) throw EProjectFormat();
    if (err != 0) throw std::runtime_error(std::strerror(err));
    const bool complete = LoadFromXmlText(DecodeFileText(std::move(bytes)), xmProject);
    Modified = false;
    if (!complete) return MSG_ABORT_LOAD_PROJECT;
    FileName = fileName;
    return {};
  } catch (const std::exception& e) {
    return MSG_FILE_NOT_FOUND + "\r\n" + e.what();
  }
}

}  // namespace lumetra
