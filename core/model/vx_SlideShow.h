// The in-memory project: the show's settings, slides and their objects, music, frame theme and
// player texts. Its file format lives in ProjectFile.cpp, its list operations in SlideList.cpp,
// the password hash in PasswordHash.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/model/PasswordHash.h"
#include "core/model/ProjectFile.h"
#include "core/model/SlideRenderer.h"
#include "core/model/TimelineSink.h"
#include "core/services/Notifier.h"
#include "core/xml/SimploXML.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Clock.h"
#include "platform/pixels/Colors.h"
#include "transitions/TransitionTableIndexes.h"

namespace lumetra {

enum TSlideObjectType : int {
  otBackground = 1,
  otImage = 2,
  otSound = 3,
  otText = 4,
  otTheme = 5,
  otDVDMenu = 6,
  otLocalization = 7
};

// Transition numbers (index + 1) and mask numbers (EffectMask + 1) a new slide draws from.
extern const std::array<int, 43> RandomEffectTable;
extern const std::array<int, 19> RandomMaskTable;

// The random source of slides made outside a show (slide templates, a TSlide made without
// one): a generator seeded from the system unless SetModelRandom installed another. A show's
// own choices use TSlideShow::Random.
IRandom& ModelRandom();
void SetModelRandom(IRandom* random);  // nullptr restores the default

// The design canvas height of a screen proportion code (taken modulo 128); 1200 for unknown codes.
int ProportionHeight(int code);
// The proportion code nearest to width / height (the first nearest wins); 0 (4:3) without a
// size. The model never asks for the screen: programs pass their screen's code to TSlideShow
// (core/ui/ScreenProportion.h reads the primary screen).
int DetectScreenProportion(int screenWidth, int screenHeight);
// Height / width of a picture of screen proportion 0..5 (0.75 for anything else), as the
// preview and the converter's presets size their frames.
double ScreenAspectFactor(int ScreenProportion);

// The last part of a path; "" for "." and "..". Names taken from files go through it before
// they are used as paths.
std::string BareFileName(const std::string& path);

class TSlideShow;

class TSlideObject {
 public:
  explicit TSlideObject(int type) : Type(type) {}
  virtual ~TSlideObject() = default;
  TSlideObject(const TSlideObject&) = default;
  TSlideObject& operator=(const TSlideObject&) = default;

  int Type;
  virtual bool LoadFromXml(const TElementDocXML& element, TXmlMode mode);
  virtual bool SaveToXml(TElementDocXML& element, TXmlMode mode) const;
  virtual std::unique_ptr<TSlideObject> Clone() const = 0;
};

class TBackgroundObject : public TSlideObject {
 public:
  TBackgroundObject() : TSlideObject(otBackground) {}
  std::uint8_t FillStyle = 0;  // 0 solid, 1 gradient, 2 picture
  TColor FillColor1 = 0;
  TColor FillColor2 = 0;
  std::uint8_t GradientStyle = 0;  // 0..23
  std::string PictureName;
  std::uint8_t PictureStyle = 0;  // 0 stretched, 1 tiled

  void AssignFromShow(const TSlideShow& show);
  bool LoadFromXml(const TElementDocXML& element, TXmlMode mode) override;
  bool SaveToXml(TElementDocXML& element, TXmlMode mode) const override;
  std::unique_ptr<TSlideObject> Clone() const override { return std::make_unique<TBackgroundObject>(*this); }
};

class TImageObject : public TSlideObject {
 public:
  TImageObject() : TSlideObject(otImage) {}
  bool Stretch = false;
  bool UserPosition = false;
  std::string FileName;
  int Left = 0, Top = 0;
  int Width = -1, Height = -1;

  bool LoadFromXml(const TElementDocXML& element, TXmlMode mode) override;
  bool SaveToXml(TElementDocXML& element, TXmlMode mode) const override;
  std::unique_ptr<TSlideObject> Clone() const override { return std::make_unique<TImageObject>(*this); }
};

// A music track of the show; read and written by ReadTrackXml / WriteTrackXml.
class TSoundObject : public TSlideObject {
 public:
  TSoundObject() : TSlideObject(otSound) {}
  std::int64_t StartPos = -1, EndPos = -1;
  std::string FileName;
  std::int64_t Duration = -1;  // ms

  bool ReadTrackXml(const TElementDocXML& element, bool withPositions);
  bool WriteTrackXml(TElementDocXML& element, bool withPositions) const;
  std::unique_ptr<TSlideObject> Clone() const override { return std::make_unique<TSoundObject>(*this); }
};

// What the caption layer offers to AssignFromLayer; the caption layer fills it.
struct TCaptionLayerValues {
  double Left = 0, Top = 0, Right = 0;
  int Tag = 0;
  int FontSize = 0;
  std::string SourceText, FontName;
  int FontStyle = 0;  // bits 1 bold, 2 italic, 4 underline
  int Alignment = 0;
  bool Outline = false;
  float OutlineWidth = 1;
  TColor32 OutlineColor = 0;
  int GradientIndex = 0;
  int FillMode = 0;
  TColor32 TextColor = 0;
  std::vector<TColor32> GradientColors;
  std::string TextureFileName;
  bool Shadow = true;
  int Angle = 0;
};

// The longest caption text a project holds, in characters: far more than a caption can show
// (MaxOutlineChars), so a longer text read from a file is cut to it, with a warning.
constexpr std::size_t MaxCaptionTextChars = 65536;

class TTextObject : public TSlideObject {
 public:
  TTextObject() : TSlideObject(otText) { SetDefaults(); }
  int L = 0, T = 0, W = 0, H = 0;
  std::string Text;
  // Set by LoadFromXml when the stored text was longer than MaxCaptionTextChars and was cut.
  bool TextCut = false;
  std::string FontName;
  bool Bold = false, Italic = false, Underline = false;
  std::uint8_t AlignH = 0;  // 0 left, 1 right, 2 centred, 3 at L/T
  std::uint8_t Bkgnd = 0;   // 0 solid, 1 gradient, 2 texture
  TColor32 Color1 = 0;
  TColor32 Color2 = 0;
  std::string TextureName;
  int GradIndex = 0;  // -1..10
  bool Contur = false;
  float CnW = 1.0f;
  TColor32 CnColor = 0;
  bool Shadow = true;
  int Angle = 0;
  bool AT = false;

  void SetDefaults();
  // Fills the caption from a caption layer; returns the new AT.
  bool AssignFromLayer(const TCaptionLayerValues& layer);
  bool LoadFromXml(const TElementDocXML& element, TXmlMode mode) override;
  bool SaveToXml(TElementDocXML& element, TXmlMode mode) const override;
  std::unique_ptr<TSlideObject> Clone() const override { return std::make_unique<TTextObject>(*this); }
};

class TThemeObject : public TSlideObject {
 public:
  TThemeObject() : TSlideObject(otTheme) {}
  TThemeObject(const TThemeObject& o);
  TThemeObject& operator=(const TThemeObject& o);
  std::string FileName;  // empty: no theme
  TFloatRect FrameRect{0, 0, 1, 1};
  bool E = false;  // the theme suits every transition
  std::unique_ptr<TBitmap32> FrameBitmap;

  // LoadTheme through renderer when FileName is set, else Clear; false when the set theme could
  // not be loaded (no frame then).
  bool Update(ISlideRenderer* renderer);
  void Clear() { FrameBitmap.reset(); }
  std::unique_ptr<TSlideObject> Clone() const override { return std::make_unique<TThemeObject>(*this); }
};

class TDVDMenuObject : public TSlideObject {
 public:
  TDVDMenuObject() : TSlideObject(otDVDMenu) {}
  int Duration = 0;
  int IndexSlide = 0;
  bool BorderChapter = false;
  TColor BorderChapterColor = 0;
  int BorderChapterWidth = 0;
  std::string MusicFileName;

  bool LoadFromXml(const TElementDocXML& element, TXmlMode mode) override;
  bool SaveToXml(TElementDocXML& element, TXmlMode mode) const override;
  std::unique_ptr<TSlideObject> Clone() const override { return std::make_unique<TDVDMenuObject>(*this); }
};

class TLocalizationObject : public TSlideObject {
 public:
  TLocalizationObject() : TSlideObject(otLocalization) { LoadCurrentTexts(); }
  std::string CAPTION_TITLE, CAPTION_DLG_PASS, CAPTION_DLG_PASS_EDIT, CAPTION_CANCEL, CAPTION_ABOUT,
      CAPTION_CLOSE, CAPTION_SITE, CAPTION_SUPPORT, CAPTION_INFO_1, CAPTION_INFO_2, WWW_MAIN, WWW_SUPPORT,
      MSG_BAD_PROJECT_FORMAT, MSG_ERROR_PASSWORD, MSG_REPLAY_SHOW;

  // The player texts in the current interface language.
  void LoadCurrentTexts();
  bool LoadFromXml(const TElementDocXML& element, TXmlMode mode) override;
  bool SaveToXml(TElementDocXML& element, TXmlMode mode) const override;
  std::unique_ptr<TSlideObject> Clone() const override {
    return std::make_unique<TLocalizationObject>(*this);
  }
};

// The most objects (background, pictures, captions) a slide holds: far more than any slide
// shows, and few enough that a slide draws within moments; a slide read from a file with more
// keeps its first ones, with a warning.
constexpr int MaxSlideObjects = 300;

class TSlide {
 public:
  // A new slide gets a random transition from random (the model's source when nullptr).
  explicit TSlide(IRandom* random = nullptr);
  TSlide(const TSlide& o);
  TSlide& operator=(const TSlide&) = delete;

  std::int64_t StartPos = -1, EndPos = -1;
  std::int64_t MaskStartPos = 0, MaskEndPos = 0;
  std::string Name;
  int TimeInterval = -1;
  bool Enabled = true;
  std::vector<std::unique_ptr<TSlideObject>> Objects;
  int Index = -1;
  int EffectMask = -1;
  bool TwoPasses = false;
  int Effect = 0;
  int EffectInterval = -1;
  // Set by LoadFromXml when the stored slide held more than MaxSlideObjects objects and only
  // the first ones were read.
  bool ObjectsCut = false;

  void SetEffect(int effect);
  int GetObjectCount() const { return static_cast<int>(Objects.size()); }
  int AddObject(std::unique_ptr<TSlideObject> object);
  TSlideObject* GetObject(int index) const;
  bool DeleteObject(int index);
  void ClearObjects() { Objects.clear(); }
  int IndexOfType(int type) const;
  int IndexOfAutoText() const;
  void DeleteTextObjects();
  // Scales captions' T, W, H and user-placed pictures' Top, Width, Height; may raise ERangeError.
  void ScaleHeight(double factor);
  // The first picture object, or nullptr.
  TImageObject* FirstImage() const;

  // random picks the transition of a slide stored without one (ModelRandom() for nullptr).
  bool LoadFromXml(const TElementDocXML& element, TXmlMode mode, IRandom* random = nullptr);
  bool SaveToXml(TElementDocXML& element, TXmlMode mode) const;
};

class TSlideShow {
 public:
  // screenProportion: the proportion code new projects get (DetectScreenProportion of the
  // program's screen; 0, 4:3, without one).
  explicit TSlideShow(int screenProportion = 0);
  ~TSlideShow();
  TSlideShow(const TSlideShow&) = delete;
  TSlideShow& operator=(const TSlideShow&) = delete;

  std::vector<std::unique_ptr<TSlide>> Slides;
  std::vector<std::unique_ptr<TSoundObject>> Music;
  bool Modified = false;
  std::string FileName;
  bool AutoMode = true;
  bool RandomSlides = false;
  bool ShowPlayer = false;
  int CursorMode = 3000;
  std::uint8_t EventEndShow = 0;
  int DefaultEffectInterval = 1500;
  int DefaultInterval = 2500;
  bool FullScreen = true;
  std::uint16_t WindowWidth = 800, WindowHeight = 600;
  std::uint8_t ScreenProportion = 0;
  std::uint16_t BorderWidth = 0, BorderHeight = 0;
  std::string WindowTitle;
  std::string IconName;
  bool ImageBorder = false;
  TColor ImageBorderColor = 0xFFFFFF;
  int ImageBorderWidth = 10;
  std::uint8_t FillStyle = 0;
  TColor FillColor1 = 0;
  TColor FillColor2 = 0x808080;
  std::uint8_t GradientStyle = 23;
  std::string PictureName;
  std::uint8_t PictureStyle = 0;
  bool RandomMusic = false;
  bool RepeatMusic = false;
  bool BeginPlayMusic = false;
  bool FaderEnabled = false;
  int FaderIn = 0, FaderOut = 0;
  // Empty, a hash made by HashProjectPassword, or a clear value from an older file.
  std::string Password;
  // The proportion code NewProject sets; the program's screen.
  int DefaultScreenProportion = 0;
  bool AutoText = false;
  int AutoTextPos = 0;
  TTextObject AutoTextObject;
  // The picture file of each slide ("" for none), same index as Slides. Linux file names are
  // case-sensitive, so they are kept and compared exactly.
  std::vector<std::string> SlideFiles;
  TThemeObject Theme;
  TLocalizationObject Localization;

  // Not owned; set by the program. Without a renderer slides draw empty; without a timeline
  // nothing is mirrored; without a progress the load shows none.
  ISlideRenderer* Renderer = nullptr;
  ITimelineSink* VideoLine = nullptr;
  IEffectIcons* EffectImages = nullptr;
  IProgress* ProgressForm = nullptr;
  // The source of this show's random choices (new slides, transitions of slides stored without
  // one, password salts); nullptr takes ModelRandom(). Not owned.
  IRandom* Random = nullptr;
  IRandom& RandomSource() const { return Random ? *Random : ModelRandom(); }
  // Where the show reports what it could not do (a file it cannot add or write, a frame theme
  // it cannot load); nullptr reports to the program's notifier. Not owned.
  INotifier* Notifier = nullptr;
  INotifier* Reporter() const { return Notifier ? Notifier : CurrentNotifier(); }

  int GetSlideCount() const { return static_cast<int>(Slides.size()); }
  int GetMusicCount() const { return static_cast<int>(Music.size()); }
  TSlide* GetSlide(int index) const;
  TSoundObject* GetMusic(int index) const;
  std::string GetProjectName() const;
  std::unique_ptr<TBackgroundObject> NewBackgroundObject() const;
  std::string GetThemeName() const { return Theme.FileName; }
  void SetThemeName(const std::string& name);
  int GetFadeMode() const;
  bool RenderSlide(TBitmap32& bitmap, int index, int width, int height, bool withTheme);
  void SetSlidePositions(int index, std::int64_t startPos, std::int64_t endPos);
  void SetMaskPositions(int index, std::int64_t startPos, std::int64_t endPos);
  void SetMusicPositions(int index, std::int64_t startPos, std::int64_t endPos);

  // Password: stores the hash of a typed password (empty clears it); checks a typed one.
  void SetPassword(const std::string& clear);
  bool CheckPassword(const std::string& typed) const;
  bool HasPassword() const { return !Password.empty(); }

  // Slide list operations (SlideList.cpp). Each keeps Slides (with every Index), SlideFiles and the timeline
  // in step; a slide handed over belongs to the model, also when it is refused.
  void NewProject();
  void ClearSlides();
  void ClearMusic();
  int AddSlide(std::unique_ptr<TSlide> slide);
  // Appends a new slide holding the picture; -1 (with a message) when the file is missing.
  int AddImageFile(const std::string& fileName);
  // Inserts a new slide holding the picture before slide index (0..count - 1); -1 otherwise.
  int InsertImageFile(int index, const std::string& fileName);
  // Inserts slide before slide index (0..count; count appends); -1 otherwise.
  int InsertSlide(int index, std::unique_ptr<TSlide> slide);
  bool DeleteSlide(int index);
  // Moves slide from so that it stands before the slide now at before (0..count).
  void MoveSlide(int from, int before);
  void SetSlideEffect(int index, int effect, bool twoPasses, int mask);
  void SetEffectForAll(int effect, bool twoPasses, int mask);
  // Every slide made usable with a frame theme, whether one is set or not; the caller
  // refreshes the timeline.
  void FitEffectsToTheme();
  void ResetSlideDurations();
  void ResetEffectDurations();
  // Display and transition time of a slide, in ms.
  int SlideDisplayTime(const TSlide& slide) const;
  int SlideEffectTime(const TSlide& slide) const;
  // Start of slide n in ms (n beyond the count is taken as the count); the show's whole
  // length for n < 0.
  std::int64_t GetSlideStartTime(int n) const;
  // Default times from the length of the music: three quarters shown, one quarter in
  // transition. Nothing without slides.
  void FitDurationsToMusic();
  // Appends a track; -1 (with a message) when the file is missing.
  int AddMusicFile(const std::string& fileName, std::int64_t duration);
  bool ContainsFile(const std::string& fileName) const;
  void RefreshSlideFrame(int index);
  void RefreshImageFile(const std::string& fileName);
  void StretchAllImages(bool force);
  void FitAllImages();
  // New frame shape (codes 0..5; others are ignored), every slide rescaled to it.
  void SetScreenProportion(int code);
  void ResetAutoText();
  void ApplyAutoText(TTextObject* textObject) const;
  void UpdateAutoText(int index);
  // The transition icon of a slide from the editor's icon lists, or nullptr.
  const TBitmap32* GetEffectIcon(const TSlide& slide) const;
  // The slide's thumbnail at the timeline's frame size.
  TBitmap32 RenderThumbnail(int index);
  // The slide made usable with the current frame theme.
  void FitSlideToTheme(TSlide& slide);

  // File format (ProjectFile.cpp).
  // What a project file of this show may hold: what LoadFromFile and LoadFromXmlText take, and
  // so what a file written by SaveToStreamText (SaveToFile) may take.
  TProjectFileBounds FileBounds;
  std::string SaveToXmlText(TXmlMode mode, const TXmlWriteOptions& options = {});
  // The bytes of a file: the text with every line break inside a text value as CR LF (file names
  // and slide names byte for byte, ProjectFileText) and one CR LF at the end. Throws
  // EProjectTooLarge for a project beyond FileBounds.
  std::string SaveToStreamText(TXmlMode mode, const TXmlWriteOptions& options = {});
  void SaveToStream(std::ostream& stream, TXmlMode mode, const TXmlWriteOptions& options = {});
  bool SaveToFile(const std::string& fileName);
  // Raises on a bad document (message MSG_BAD_PROJECT_FORMAT, range errors); returns false when
  // the user cancelled (the project is then empty).
  bool LoadFromXmlText(std::string_view text, TXmlMode mode);
  bool LoadFromStream(std::istream& stream, TXmlMode mode);
  // Empty on success, else the error text for the user.
  std::string LoadFromFile(const std::string& fileName);
  void LoadSettings(const TElementDocXML& settings);
  int AddSlideFromXml(const TElementDocXML& element, TXmlMode mode);
  void AddMusicFromXml(const TElementDocXML& element, bool withPositions);

  bool Loading() const { return loading_; }

 private:
  void RenumberFrom(int index);
  // Has the timeline draw again the thumbnails in first..last whose texts show the slide's
  // number (number) or the slide count (count): they change when slides move, come or go.
  void RedrawNumberedFrames(int first, int last, bool number, bool count);
  int InsertPrepared(int index, std::unique_ptr<TSlide> slide);
  void SetNewProjectDefaults();
  void SaveSettings(TElementDocXML& settings, TXmlMode mode, const TXmlWriteOptions& options);
  // bounds: those of a file, checked as the document grows (nullptr: none).
  void SaveToXml(TSimploXML& xml, TXmlMode mode, const TXmlWriteOptions& options,
                 const TProjectFileBounds* bounds);
  bool loading_ = false;
};

// The program's timeline frame width for a proportion code, or -1 for an unknown code.
int TimelineFrameWidth(int proportion);

}  // namespace lumetra
