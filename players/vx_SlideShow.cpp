/*
 * Reads a show's project text into a TSlideShow and picks the texts the player speaks.
 * LoadFromText walks the root's children and hands each Settings, Slide, MusicTrack and
 * Localization element to its reader, limiting times and integers as it goes. ReadShowContainer
 * checks the container before passing its XML text on. LoadShowTextsOrEnglish wraps that, catches
 * any exception, and then sets the shared PlayerTexts() to either the show's texts or the English
 * ones. A localization element is read starting from whatever PlayerTexts() holds at that moment.
 */
#include "players/vx_SlideShow.h"

#include <algorithm>
#include <limits>

#include "core/xml/XmlValues.h"
#include "players/PlayerXml.h"

namespace lumetra::player {

namespace {

// Values are read as 64-bit and kept inside the field, so that no stored number can turn into
// a wrapped one.
int ReadInt(const TElementDocXML& e, std::string_view name, int def) {
  // Clamping instead of casting turns a stored 5000000000 into 2147483647 rather than a wrapped
  // value.
  const std::int64_t v = ReadXmlInt64(&e, name, def);
  return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Both ends share one default: slide ranges use -1, so a missing range reads {-1, -1}, while track
// ranges use 0.
TByteRange ReadRange(const TElementDocXML& e, const char* start, const char* end, std::int64_t def) {
  return {ReadXmlInt64(&e, start, def), ReadXmlInt64(&e, end, def)};
}

}  // namespace

TPlayerTexts& PlayerTexts() {
  // Built once, on the first call, with the built-in defaults; every caller shares this one
  // object.
  static TPlayerTexts texts;
  return texts;
}

void TSlideObject::LoadFromXml(const TElementDocXML& e) {
  // The current Type is the default, so an element without Type keeps it.
  Type = ReadInt(e, "Type", Type);
}

void TSoundObject::LoadFromXml(const TElementDocXML& e) {
  // A track element without Type reads as 0, and LoadFromText then drops it, since it keeps only
  // type 3.
  Type = ReadInt(e, "Type", 0);
  FileName = ReadXmlString(&e, "FileName", "");
  // The name is only ever shown: no folder part survives.
  if (const auto slash = FileName.find_last_of("/\\"); slash != std::string::npos)
    FileName.erase(0, slash + 1);
  Duration = LimitTrackLength(ReadXmlInt64(&e, "Duration", 0));
  Range = ReadRange(e, "StartPos", "EndPos", 0);
}

void TLocalizationObject::LoadFromXml(const TElementDocXML& e) {
  TSlideObject::LoadFromXml(e);
  Read = true;
  // Starting from the texts in force means a key missing from the element keeps its current text,
  // which is passed as the default.
  Texts = PlayerTexts();
  Texts.ForEach([&](const char* key, std::string& field) { field = ReadXmlString(&e, key, field); });
}

TSlideShow::TSlideShow(IRandom* random) : random_(random) {}

std::int64_t TSlideShow::GetSlideStartTime(int n) const {
  // n is capped at the slide count, and a negative n means all slides; the sum is 64-bit so that
  // many long slides cannot overflow an int.
  const int count = n < 0 ? GetSlideCount() : std::min(n, GetSlideCount());
  std::int64_t sum = 0;
  for (int i = 0; i < count; ++i)
    sum += std::int64_t(SlideTime(Slides[std::size_t(i)])) + EffectTime(Slides[std::size_t(i)]);
  return sum;
}

int TSlideShow::GetFadeMode() const {
  if (!FaderEnabled) return 0;
  if (!AutoMode) return 1;
  // In auto mode with EventEndShow 1 and no BeginPlayMusic the result is 1; with EventEndShow 0 it
  // is 2.
  if ((EventEndShow != 1 && EventEndShow != 2) || BeginPlayMusic) return 2;
  return 1;
}

void TSlideShow::LoadSettings(const TElementDocXML& e) {
  AutoMode = ReadXmlBool(&e, "AutoMode", true);
  RandomSlides = ReadXmlBool(&e, "RandomSlides", false);
  ShowPlayer = ReadXmlBool(&e, "ShowPlayer", false);
  CursorMode = LimitShowTime(ReadXmlInt64(&e, "CursorMode", 3000));
  EventEndShow = ReadInt(e, "EventEndShow", 0);
  DefaultInterval = LimitShowTime(ReadXmlInt64(&e, "DefaultInterval", 4000));
  DefaultEffectInterval = LimitShowTime(ReadXmlInt64(&e, "DefaultEffectInterval", 1000));
  FullScreen = ReadXmlBool(&e, "FullScreen", true);
  WindowWidth = ReadInt(e, "WindowWidth", 800);
  WindowHeight = ReadInt(e, "WindowHeight", 600);
  BorderWidth = std::clamp(ReadInt(e, "BorderWidth", 0), 0, 65535);
  BorderHeight = std::clamp(ReadInt(e, "BorderHeight", 0), 0, 65535);
  WindowTitle = ReadXmlString(&e, "WindowTitle", "");
  IconName = ReadXmlString(&e, "IconName", "");
  RandomMusic = ReadXmlBool(&e, "RandomMusic", false);
  RepeatMusic = ReadXmlBool(&e, "RepeatMusic", false);
  BeginPlayMusic = ReadXmlBool(&e, "BeginPlayMusic", false);
  FaderEnabled = ReadXmlBool(&e, "FaderEnabled", true);
  FaderIn = LimitShowTime(ReadXmlInt64(&e, "FaderIn", 3000));
  FaderOut = LimitShowTime(ReadXmlInt64(&e, "FaderOut", 3000));
  Password = ReadXmlString(&e, "Password", "");
  EffectL = ReadInt(e, "EffectL", 0);
  EffectT = ReadInt(e, "EffectT", 0);
  EffectR = ReadInt(e, "EffectR", 0);
  EffectB = ReadInt(e, "EffectB", 0);
  // The frame opening lies inside the slide picture, which is never larger than kMaxFrameSide a
  // side: a rectangle reaching outside is a damaged file and reads as no opening.
  const auto inside = [](int v) { return v >= 0 && v <= kMaxFrameSide; };
  // One bad side clears all four, so a half-valid opening is never kept.
  if (!inside(EffectL) || !inside(EffectT) || !inside(EffectR) || !inside(EffectB))
    EffectL = EffectT = EffectR = EffectB = 0;
  Icon = ReadRange(e, "IconStartPos", "IconEndPos", -1);
}

void TSlideShow::LoadFromText(std::string_view text) {
  TSimploXML xml;
  // A failed parse gives a null root, which falls into the throw below.
  const TElementDocXML* root = LoadPlayerXml(xml, text) ? xml.GetRoot() : nullptr;
  // The show's own texts are not read yet.
  if (!root || root->Name != "LumetraProject" || root->Children.empty())
    throw EBadShowFormat(kMsgBadShowFormat);
  TRandom ownRandom;
  // The local generator serves only when the show was built without one.
  IRandom& random = random_ ? *random_ : ownRandom;
  for (const auto& c : root->Children) {
    const TElementDocXML& e = *c;
    if (e.Name == "Settings") {
      LoadSettings(e);
    } else if (e.Name == "Slide") {
      TSlide s;
      s.Name = ReadXmlString(&e, "Name", "");
      s.TimeInterval = LimitShowTime(ReadXmlInt64(&e, "TimeInterval", 4000));
      s.EffectMask = ReadInt(e, "EffectMask", -1);
      s.TwoPasses = ReadXmlBool(&e, "2Passes", false);
      s.EffectInterval = LimitShowTime(ReadXmlInt64(&e, "EffectInterval", 4000));
      // Drawn for every slide element, even one with its own Effect, so the random sequence
      // advances once per slide.
      const int def = RandomStoredTransition(random);
      s.Effect = ReadInt(e, "Effect", def);
      // An index outside the table would play nothing sensible: it reads as the default.
      if (s.Effect < -1 || s.Effect >= TransitionTableCount) s.Effect = def;
      s.Enabled = ReadXmlBool(&e, "Enabled", true);
      s.Picture = ReadRange(e, "StartPos", "EndPos", -1);
      s.Mask = ReadRange(e, "MaskStartPos", "MaskEndPos", -1);
      Slides.push_back(std::move(s));
    } else if (e.Name == "MusicTrack") {
      TSoundObject m;
      m.LoadFromXml(e);
      // Slides and tracks are appended, so reading into an already filled show adds to what it
      // holds.
      if (m.Type == 3) Music.push_back(std::move(m));
    } else if (e.Name == "Localization") {
      Localization.LoadFromXml(e);
    }
  }
}

bool ReadShowContainer(TSlideShow& show, const TShowContainer& container, std::string& error) {
  error.clear();
  if (!container.IsOpen()) {
    error = "Невозможно прочитать, неверные параметры";
    return false;
  }
  if (!container.HasShow()) {
    error = container.Error();
    return false;
  }
  const std::string text = container.ReadXml();
  // An empty project text counts as no show.
  if (text.empty()) {
    error = "The show cannot be read.";
    return false;
  }
  // EBadShowFormat from LoadFromText is not caught here and reaches the caller.
  show.LoadFromText(text);
  return true;
}

void LoadPlayerTexts(const TSlideShow& show) {
  PlayerTexts() = show.Localization.Texts;
}

TPlayerTexts EnglishPlayerTexts() {
  TPlayerTexts t;
  t.CAPTION_DLG_PASS = "Password";
  t.CAPTION_DLG_PASS_EDIT = "Enter the password:";
  t.CAPTION_CANCEL = "Cancel";
  t.CAPTION_ABOUT = "About...";
  t.CAPTION_CLOSE = "Close";
  t.CAPTION_SITE = "Program web site";
  t.CAPTION_SUPPORT = "Technical support";
  t.CAPTION_INFO_1 = "This screensaver was made with Lumetra.";
  t.CAPTION_INFO_2 =
      "Lumetra makes slide shows of your photos. Add your pictures, choose transitions, designs and "
      "music, then save the slide show as a program, a screensaver, a video or a DVD.";
  t.MSG_BAD_PROJECT_FORMAT = kMsgBadShowFormat;
  t.MSG_ERROR_PASSWORD = "Wrong password!";
  t.MSG_REPLAY_SHOW = "Start the show again?";
  return t;
}

bool LoadShowTextsOrEnglish(const TShowContainer& container, TSlideShow* readShow) {
  TSlideShow local;
  // The local show serves callers that pass no show of their own.
  TSlideShow& show = readShow ? *readShow : local;
  bool read = false;
  try {
    std::string error;
    read = ReadShowContainer(show, container, error);
  } catch (const std::exception&) {
    read = false;
  }
  // A show that was read but carries no texts also falls back to English.
  if (read && show.Localization.Read)
    LoadPlayerTexts(show);
  else
    PlayerTexts() = EnglishPlayerTexts();
  return read;
}

}  // namespace lumetra::player
