// The players' reduced project: the settings a show plays by, its slides and tracks with their
// byte ranges in the program file, and the player texts, read from the show's project text.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/play/SlidePlay.h"
#include "core/xml/SimploXML.h"
#include "platform/pixels/Clock.h"
#include "players/ShowContainer.h"

namespace lumetra::player {

// What the player says of a show it cannot read when the show's own texts are not known: the
// language of the show is not known then either, so it speaks English.
inline constexpr const char* kMsgBadShowFormat = "The project file has a wrong format.";

// The show cannot be read; the text is kMsgBadShowFormat.
class EBadShowFormat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fifteen texts the editor writes into a show in the user's language.
struct TPlayerTexts {
  std::string CAPTION_TITLE = "Lumetra";
  std::string CAPTION_DLG_PASS = "Запрос пароля";
  std::string CAPTION_DLG_PASS_EDIT = "Введите пароль:";
  std::string CAPTION_CANCEL = "Отмена";
  std::string CAPTION_ABOUT = "О программе...";
  std::string CAPTION_CLOSE = "Закрыть";
  std::string CAPTION_SITE = "Сайт программы";
  std::string CAPTION_SUPPORT = "Техническая поддержка";
  std::string CAPTION_INFO_1 = "Данная экранная заставка создана с помощью программы Lumetra.";
  std::string CAPTION_INFO_2 =
      "Lumetra - программа для создания слайд-шоу из Ваших фотографий. Добавьте снимки, выберите "
      "эффекты переходов, оформление и музыку, а затем сохраните слайд-шоу как программу для "
      "просмотра, экранную заставку, видео или DVD.";
  std::string MSG_BAD_PROJECT_FORMAT = "Файл проекта имеет неверный формат!";
  std::string MSG_ERROR_PASSWORD = "Неверный пароль!";
  std::string MSG_REPLAY_SHOW = "Начать просмотр заново?";
  std::string WWW_MAIN = "https://www.lumetra.example/";
  std::string WWW_SUPPORT = "https://www.lumetra.example/support.php";

  // Calls fn(key, field) for each text in the order they are stored.
  template <typename Fn>
  void ForEach(Fn&& fn) {
    fn("CAPTION_TITLE", CAPTION_TITLE);
    fn("CAPTION_DLG_PASS", CAPTION_DLG_PASS);
    fn("CAPTION_DLG_PASS_EDIT", CAPTION_DLG_PASS_EDIT);
    fn("CAPTION_CANCEL", CAPTION_CANCEL);
    fn("CAPTION_ABOUT", CAPTION_ABOUT);
    fn("CAPTION_CLOSE", CAPTION_CLOSE);
    fn("CAPTION_SITE", CAPTION_SITE);
    fn("CAPTION_SUPPORT", CAPTION_SUPPORT);
    fn("CAPTION_INFO_1", CAPTION_INFO_1);
    fn("CAPTION_INFO_2", CAPTION_INFO_2);
    fn("MSG_BAD_PROJECT_FORMAT", MSG_BAD_PROJECT_FORMAT);
    fn("MSG_ERROR_PASSWORD", MSG_ERROR_PASSWORD);
    fn("MSG_REPLAY_SHOW", MSG_REPLAY_SHOW);
    fn("WWW_MAIN", WWW_MAIN);
    fn("WWW_SUPPORT", WWW_SUPPORT);
  }
};

// The player texts in force (the built-in ones until LoadPlayerTexts).
TPlayerTexts& PlayerTexts();

class TSlideObject {
 public:
  virtual ~TSlideObject() = default;
  int Type = 0;
  virtual void LoadFromXml(const TElementDocXML& e);
};

class TSoundObject : public TSlideObject {
 public:
  TSoundObject() { Type = 3; }
  void LoadFromXml(const TElementDocXML& e) override;
  std::string FileName;
  std::int64_t Duration = 0;
  TByteRange Range{0, 0};
};

class TLocalizationObject : public TSlideObject {
 public:
  TLocalizationObject() { Type = 7; }
  // Each text defaults to the current text of its key.
  void LoadFromXml(const TElementDocXML& e) override;
  TPlayerTexts Texts;
  bool Read = false;  // the show holds its texts
};

class TSlide {
 public:
  std::string Name;
  int TimeInterval = -1;
  int EffectMask = -1;
  bool TwoPasses = false;
  int EffectInterval = -1;
  int Effect = 0;
  bool Enabled = true;
  TByteRange Picture;
  TByteRange Mask;
};

class TSlideShow {
 public:
  // random draws the transition of a slide element without one (0..44).
  explicit TSlideShow(IRandom* random = nullptr);

  bool AutoMode = true;
  bool RandomSlides = false;
  bool ShowPlayer = false;
  int CursorMode = 3000;
  int EventEndShow = 0;
  int DefaultInterval = 4000;
  int DefaultEffectInterval = 1000;
  bool FullScreen = true;
  int WindowWidth = 800;
  int WindowHeight = 600;
  int BorderWidth = 0;
  int BorderHeight = 0;
  std::string WindowTitle;
  std::string IconName;
  bool RandomMusic = false;
  bool RepeatMusic = false;
  bool BeginPlayMusic = false;
  bool FaderEnabled = false;
  int FaderIn = 0;
  int FaderOut = 0;
  std::string Password;
  // The frame opening in slide-picture pixels, each 0..kMaxFrameSide (none: all 0).
  static constexpr int kMaxFrameSide = 16384;
  int EffectL = 0, EffectT = 0, EffectR = 0, EffectB = 0;
  TByteRange Icon;

  std::vector<TSlide> Slides;
  std::vector<TSoundObject> Music;
  TLocalizationObject Localization;

  int GetSlideCount() const { return int(Slides.size()); }
  int GetMusicCount() const { return int(Music.size()); }
  const TSlide* GetSlide(int i) const {
    return i >= 0 && i < GetSlideCount() ? &Slides[std::size_t(i)] : nullptr;
  }
  const TSoundObject* GetMusic(int i) const {
    return i >= 0 && i < GetMusicCount() ? &Music[std::size_t(i)] : nullptr;
  }

  // A slide's display and transition time with the show's defaults applied.
  int SlideTime(const TSlide& s) const { return SlideTimeOrDefault(s.TimeInterval, DefaultInterval); }
  int EffectTime(const TSlide& s) const {
    return SlideTimeOrDefault(s.EffectInterval, DefaultEffectInterval);
  }
  // Sum of the display and transition times of the first n slides (all when n < 0).
  std::int64_t GetSlideStartTime(int n) const;
  // 0 no fading, 1 fade-in only, 2 fade-in and fade-out.
  int GetFadeMode() const;

  // Reads the project text; throws EBadShowFormat when its root is not a project with children.
  void LoadFromText(std::string_view text);

 private:
  void LoadSettings(const TElementDocXML& e);
  IRandom* random_;
};

// Reads the show appended to the open container into show. False (show left empty, error set)
// when the container holds no show; throws EBadShowFormat when its project text is not one.
bool ReadShowContainer(TSlideShow& show, const TShowContainer& container, std::string& error);

// Copies the show's texts into PlayerTexts().
void LoadPlayerTexts(const TSlideShow& show);

// The player texts in English: what the player says while it knows no show's language (a show
// it cannot read, or one without its texts).
TPlayerTexts EnglishPlayerTexts();

// Reads the texts of the show in the open container into PlayerTexts(): the show's own, or
// EnglishPlayerTexts() when it cannot be read or carries none. True when the show was read.
bool LoadShowTextsOrEnglish(const TShowContainer& container, TSlideShow* readShow = nullptr);

}  // namespace lumetra::player
