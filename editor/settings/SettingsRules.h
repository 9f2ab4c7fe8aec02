// The project settings dialog's working copy and its rules, without a window: what the pages
// show, what is enabled, the playlist edits, the defaults of each page and the copy back into
// the project with the redraw decision.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"

namespace lumetra {

// Pages of the dialog, in tab order.
enum TSettingsPage : int { spMain = 0, spScreen = 1, spMusic = 2, spAutoText = 3, spProtection = 4 };
constexpr int SettingsPageCount = 5;

// Modal results of the dialog: the settings were written and every slide must be drawn again,
// the settings were written, nothing changed.
constexpr int mrRedrawAll = 8;
constexpr int mrSettingsWritten = 1;
constexpr int mrSettingsCancelled = 2;

// Entries of the cursor list.
enum TCursorEntry : int { ceHideAfter = 0, ceAlwaysShow = 1, ceAlwaysHide = 2 };

// Limits of the edits, as the controls enforce them.
struct TSettingsLimits {
  // Times in seconds, up to the longest a project holds.
  static constexpr double MaxTime = MaxShowTimeMs / 1000.0;
  static constexpr double MinInterval = 0.3, MaxInterval = MaxTime;
  static constexpr double MinCursor = 1, MaxCursor = MaxTime;
  static constexpr double MinFade = 1, MaxFade = MaxTime;
  static constexpr int MinWindow = 100, MaxWindow = 5000;
  static constexpr int MinMargin = 0, MaxMargin = 5000;
  static constexpr int MinBorderWidth = 1, MaxBorderWidth = 200;
  static constexpr int MinTextHeight = 10, MaxTextHeight = 1000;
  static constexpr int MinOutline = 1, MaxOutline = 6;
  static constexpr int MaxAngle = 180;
};

struct TPlaylistRow {
  std::string FileName;
  std::int64_t Duration = -1;  // ms; -1 when the length is not known
  bool operator==(const TPlaylistRow&) const = default;
};

// Everything the dialog's controls hold. Colours are Windows colours (the swatches' values).
struct TSettingsValues {
  // Page "Основные".
  int EventEndShow = 0;
  bool RandomSlides = false;
  bool ManualMode = false;  // the project's AutoMode is its negation
  bool ShowPlayer = false;
  double SlideInterval = 2.5, EffectInterval = 1.5;  // seconds
  int FillStyle = 0;
  TColor FillColor1 = clBlack;  // Shape2
  TColor FillColor2 = clGray;   // Shape1
  int GradientStyle = 0;
  std::string PictureName;
  int PictureStyle = 0;
  bool ImageBorder = false;
  TColor ImageBorderColor = clWhite;
  int ImageBorderWidth = 10;
  // Page "Экран".
  int CursorEntry = ceHideAfter;
  double CursorSeconds = 3;
  bool FullScreen = true;
  int WindowWidth = 800, WindowHeight = 600;
  int ScreenProportion = 0;
  std::string WindowTitle;
  int BorderWidth = 0, BorderHeight = 0;
  std::string IconFile;  // empty: the default icon
  // Page "Музыка".
  std::vector<TPlaylistRow> Playlist;
  int SelectedRow = -1;
  bool RandomMusic = false, RepeatMusic = false, BeginPlayMusic = false, FaderEnabled = false;
  double FaderIn = 3, FaderOut = 3;  // seconds
  // Page "Авто-текст".
  bool AutoText = false;
  int AutoTextPos = 0;
  std::string FontName = "Arial";
  int FontHeight = 72;
  bool Bold = false, Italic = false, Underline = false;
  int Angle = 0;  // the caption's angle; the track bar shows its negation
  bool Shadow = true;
  int TextFill = 0;  // 0 solid, 1 gradient, 2 texture
  TColor TextColor = clWhite;
  int GradIndex = 0;
  std::string TextureName;
  bool Outline = true;
  TColor OutlineColor = clGray;
  int OutlineWidth = 2;
  std::string Text;
  // Page "Защита". The stored password is a hash: it is never shown. It stays as it is unless
  // the user types a new one or switches the password off.
  bool PasswordEnabled = false;
  std::string PasswordText;
  bool PasswordEdited = false;
  // Requests carried out on OK.
  bool AutoTextChanged = false;
  bool ResetSlideDurationsRequested = false;
  bool ResetEffectDurationsRequested = false;
  bool MusicSyncRequested = false;
};

// The cursor entry and seconds of a stored CursorMode: -1 always show, 0 always hide, above 0
// the delay in ms. Any other negative value cannot be a delay and shows as "always show".
int CursorEntryOf(int cursorMode);
int CursorModeOf(int entry, double seconds);

// The automatic text a new project starts with.
std::string DefaultAutoText();

// The controls filled from the project. iconLoads tells whether an icon file can be shown.
TSettingsValues LoadSettingsFromProject(const TSlideShow& show,
                                        const std::function<bool(const std::string&)>& iconLoads);

// Writes every setting into the project (the playlist by AddMusicFile, which reports a file
// that is gone) and marks it modified; true when every slide must be drawn again.
bool ApplySettingsToProject(const TSettingsValues& v, TSlideShow& show);
inline int SettingsModalResult(bool redraw) {
  return redraw ? mrRedrawAll : mrSettingsWritten;
}

// Resets the controls of one page. screenProportion is the code nearest to the computer's
// screen; arialInstalled whether the default font exists (else the font stays).
void RestoreDefaults(TSettingsValues& v, int page, int screenProportion, bool arialInstalled);

// What is enabled, from the controls and the project's slide count.
struct TSettingsEnabled {
  bool CursorSeconds = false;
  bool WindowSize = false;
  bool PasswordEdit = false;
  bool ApplyToAll = false;  // both "Применить ко всем" buttons
  bool Synchronise = false;
  bool MoveUp = false, MoveDown = false, Delete = false, Clear = false;
  bool AutoTextControls = false;
  bool operator==(const TSettingsEnabled&) const = default;
};
TSettingsEnabled SettingsEnabled(const TSettingsValues& v, int slideCount);

// Geometry and visibility of the background group for a fill style.
struct TBackgroundLayout {
  int Shape2Left = 0, Shape2Width = 0;
  int GroupHeight = 0;           // also the picture border group's height
  bool PictureControls = false;  // picture edit, TextureBox and "Тип заполнения:"
  bool Shape2 = false;           // and its button
  bool Shape1AndGradient = false;
  bool operator==(const TBackgroundLayout&) const = default;
};
TBackgroundLayout BackgroundLayout(int fillStyle);

// Playlist edits. Each keeps SelectedRow valid and clears MusicSyncRequested when the list
// ends up empty: a show cannot be fitted to no music.
void AddTrack(TSettingsValues& v, const std::string& fileName, std::int64_t durationMs);
void DeleteSelectedTrack(TSettingsValues& v);
void ClearTracks(TSettingsValues& v);
// Moves row from to the place of row to (to == rows: to the end) and selects it.
void MoveTrack(TSettingsValues& v, int from, int to);

// The sums the music page shows.
struct TMusicTotals {
  std::int64_t Music = 0;  // ms, rows of unknown length left out
  std::int64_t Show = 0;   // ms: the music when synchronising, else the project's length
};
TMusicTotals MusicTotals(const TSettingsValues& v, const TSlideShow& show);

// The length of a music file in ms through the audio decoder; -1 when it cannot be read or
// does not tell its length.
std::int64_t ReadTrackLength(const std::string& fileName);

}  // namespace lumetra
