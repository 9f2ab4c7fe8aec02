/*
 * Converts between a TSlideShow and the flat TSettingsValues copy that the settings dialog edits,
 * with no window involved. LoadSettingsFromProject fills the copy and clamps every number into the
 * range its control allows. While the dialog is open, the playlist edits, RestoreDefaults and
 * SettingsEnabled change or read only that copy. ApplySettingsToProject then writes it back in a
 * fixed order and works out, from the project's old values, whether every slide must be drawn
 * again. Times are seconds in the copy and milliseconds in the project; Seconds and Ms convert
 * between them.
 */
#include "editor/settings/SettingsRules.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/lang/NamedTexts.h"
#include "core/lang/vx_textutils.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {

// Stored milliseconds to control seconds, clamped to the control's range: a 100 ms interval loads
// as 0.3 s, because MinInterval is 0.3.
double Seconds(std::int64_t ms, double min, double max) {
  return std::clamp(double(ms) / 1000.0, min, max);
}

// Rounds to whole milliseconds, so 2.5 s becomes 2500.
int Ms(double seconds) {
  return Round(seconds * 1000.0);
}

}  // namespace

int CursorEntryOf(int cursorMode) {
  if (cursorMode == 0) return ceAlwaysHide;
  if (cursorMode < 0) return ceAlwaysShow;
  return ceHideAfter;
}

// Any entry other than always show or always hide, ceHideAfter included, becomes a delay. The
// seconds are clamped to at least MinCursor (1 s), so 0.4 s gives 1000 ms and a delay can never
// collide with the codes 0 or -1.
int CursorModeOf(int entry, double seconds) {
  switch (entry) {
    case ceAlwaysShow:
      return -1;
    case ceAlwaysHide:
      return 0;
    default:
      return Ms(std::clamp(seconds, TSettingsLimits::MinCursor, TSettingsLimits::MaxCursor));
  }
}

// Uses "SlideNum" as the field key when TextFieldKeys is empty, so the default text always ends in
// a field reference.
std::string DefaultAutoText() {
  return CAPTION_SLIDE_NUM + "[&" + (TextFieldKeys.empty() ? std::string("SlideNum") : TextFieldKeys[0]) +
         "]";
}

// Every enum-like and numeric field is clamped, so a project holding out-of-range values cannot
// push a control outside what it accepts.
TSettingsValues LoadSettingsFromProject(const TSlideShow& s,
                                        const std::function<bool(const std::string&)>& iconLoads) {
  using L = TSettingsLimits;
  TSettingsValues v;
  v.EventEndShow = std::clamp<int>(s.EventEndShow, 0, 2);
  v.RandomSlides = s.RandomSlides;
  v.ManualMode = !s.AutoMode;
  v.ShowPlayer = s.ShowPlayer;
  v.SlideInterval = Seconds(s.DefaultInterval, L::MinInterval, L::MaxInterval);
  v.EffectInterval = Seconds(s.DefaultEffectInterval, L::MinInterval, L::MaxInterval);
  v.FillStyle = std::clamp<int>(s.FillStyle, 0, 2);
  v.FillColor1 = s.FillColor1;
  v.FillColor2 = s.FillColor2;
  v.GradientStyle = std::clamp<int>(s.GradientStyle, 0, 23);
  v.PictureName = s.PictureName;
  v.PictureStyle = std::clamp<int>(s.PictureStyle, 0, 1);
  v.ImageBorder = s.ImageBorder;
  v.ImageBorderColor = s.ImageBorderColor;
  v.ImageBorderWidth = std::clamp(s.ImageBorderWidth, L::MinBorderWidth, L::MaxBorderWidth);

  v.CursorEntry = CursorEntryOf(s.CursorMode);
  // A stored delay loads as its seconds; for show or hide the seconds edit starts at 3.
  v.CursorSeconds = v.CursorEntry == ceHideAfter ? Seconds(s.CursorMode, L::MinCursor, L::MaxCursor) : 3.0;
  v.FullScreen = s.FullScreen;
  v.WindowWidth = std::clamp<int>(s.WindowWidth, L::MinWindow, L::MaxWindow);
  v.WindowHeight = std::clamp<int>(s.WindowHeight, L::MinWindow, L::MaxWindow);
  v.ScreenProportion = std::clamp<int>(s.ScreenProportion, 0, 5);
  v.WindowTitle = s.WindowTitle;
  v.BorderWidth = std::clamp<int>(s.BorderWidth, L::MinMargin, L::MaxMargin);
  v.BorderHeight = std::clamp<int>(s.BorderHeight, L::MinMargin, L::MaxMargin);
  // The icon is kept only if it is named, a loader was supplied and the loader accepts it;
  // otherwise it stays empty, which means the default icon.
  v.IconFile = !s.IconName.empty() && iconLoads && iconLoads(s.IconName) ? s.IconName : std::string();

  for (const auto& m : s.Music) v.Playlist.push_back({m->FileName, m->Duration});
  // The first row starts selected when there is any music.
  v.SelectedRow = v.Playlist.empty() ? -1 : 0;
  v.RandomMusic = s.RandomMusic;
  v.RepeatMusic = s.RepeatMusic;
  v.BeginPlayMusic = s.BeginPlayMusic;
  v.FaderEnabled = s.FaderEnabled;
  v.FaderIn = Seconds(s.FaderIn, L::MinFade, L::MaxFade);
  v.FaderOut = Seconds(s.FaderOut, L::MinFade, L::MaxFade);

  const TTextObject& t = s.AutoTextObject;
  v.AutoText = s.AutoText;
  v.AutoTextPos = std::clamp(s.AutoTextPos, 0, 8);
  v.FontName = t.FontName;
  v.FontHeight = std::clamp(t.H, L::MinTextHeight, L::MaxTextHeight);
  v.Bold = t.Bold;
  v.Italic = t.Italic;
  v.Underline = t.Underline;
  v.Angle = std::clamp(t.Angle, -L::MaxAngle, L::MaxAngle);
  v.Shadow = t.Shadow;
  v.TextFill = std::clamp<int>(t.Bkgnd, 0, 2);
  v.TextColor = WinColorFrom32(t.Color2);
  v.GradIndex = std::clamp(t.GradIndex, 0, 10);
  v.TextureName = t.TextureName;
  v.Outline = t.Contur;
  v.OutlineColor = WinColorFrom32(t.CnColor);
  // A non-finite stored width falls back to 2; a finite one is rounded and clamped to 1..6.
  v.OutlineWidth = std::isfinite(t.CnW) ? std::clamp(Round(t.CnW), L::MinOutline, L::MaxOutline) : 2;
  v.Text = t.Text;

  v.PasswordEnabled = s.HasPassword();
  return v;
}

// Every value is clamped again here, because SetValues and tests can place anything in the copy.
bool ApplySettingsToProject(const TSettingsValues& v, TSlideShow& s) {
  using L = TSettingsLimits;
  // 1. Playback.
  s.RandomSlides = v.RandomSlides;
  s.AutoMode = !v.ManualMode;
  s.ShowPlayer = v.ShowPlayer;
  s.CursorMode = CursorModeOf(v.CursorEntry, v.CursorSeconds);
  s.EventEndShow = std::uint8_t(std::clamp(v.EventEndShow, 0, 2));
  // 2. Durations.
  s.DefaultInterval = Ms(std::clamp(v.SlideInterval, L::MinInterval, L::MaxInterval));
  if (v.ResetSlideDurationsRequested) s.ResetSlideDurations();
  s.DefaultEffectInterval = Ms(std::clamp(v.EffectInterval, L::MinInterval, L::MaxInterval));
  if (v.ResetEffectDurationsRequested) s.ResetEffectDurations();
  // 3. Screen and window.
  s.FullScreen = v.FullScreen;
  // The old proportion and margins are captured before the setters below overwrite them, so that
  // step 4 can tell whether the frame changed.
  const int oldProportion = s.ScreenProportion;
  const int oldBorderWidth = s.BorderWidth, oldBorderHeight = s.BorderHeight;
  s.SetScreenProportion(v.ScreenProportion);
  s.WindowWidth = std::uint16_t(std::clamp(v.WindowWidth, L::MinWindow, L::MaxWindow));
  s.WindowHeight = std::uint16_t(std::clamp(v.WindowHeight, L::MinWindow, L::MaxWindow));
  s.WindowTitle = v.WindowTitle;
  s.BorderWidth = std::uint16_t(std::clamp(v.BorderWidth, L::MinMargin, L::MaxMargin));
  s.BorderHeight = std::uint16_t(std::clamp(v.BorderHeight, L::MinMargin, L::MaxMargin));
  s.IconName = v.IconFile;
  // 4. What the picture border and the frame shape change.
  const int borderWidth = std::clamp(v.ImageBorderWidth, L::MinBorderWidth, L::MaxBorderWidth);
  // Border settings only matter while the border is shown. Switching it on or off always redraws.
  // With the border off both before and after, a colour or width change alone does not.
  bool redraw;
  if (v.ImageBorder != s.ImageBorder) {
    redraw = true;
  } else {
    redraw = s.BorderWidth != oldBorderWidth || s.BorderHeight != oldBorderHeight ||
             s.ScreenProportion != oldProportion;
    if (v.ImageBorder)
      redraw = redraw || v.ImageBorderColor != s.ImageBorderColor || borderWidth != s.ImageBorderWidth;
  }
  // 5. The picture border.
  s.ImageBorder = v.ImageBorder;
  s.ImageBorderColor = v.ImageBorderColor;
  s.ImageBorderWidth = borderWidth;
  // 6. The background.
  const int fill = std::clamp(v.FillStyle, 0, 2);
  const int gradient = std::clamp(v.GradientStyle, 0, 23);
  const int pictureStyle = std::clamp(v.PictureStyle, 0, 1);
  // Only the values the chosen fill uses are compared. With fill 0, changing FillColor2 alone
  // gives no redraw; with fill 1, it does.
  if (fill != s.FillStyle) {
    redraw = true;
  } else if (fill == 0) {
    redraw = redraw || v.FillColor1 != s.FillColor1;
  } else if (fill == 1) {
    redraw =
        redraw || v.FillColor1 != s.FillColor1 || v.FillColor2 != s.FillColor2 || gradient != s.GradientStyle;
  } else {
    redraw = redraw || v.PictureName != s.PictureName || pictureStyle != s.PictureStyle;
  }
  s.FillStyle = std::uint8_t(fill);
  s.FillColor2 = v.FillColor2;
  s.FillColor1 = v.FillColor1;
  s.GradientStyle = std::uint8_t(gradient);
  s.PictureName = v.PictureName;
  s.PictureStyle = std::uint8_t(pictureStyle);
  // 7. Music options and the password.
  s.RandomMusic = v.RandomMusic;
  s.RepeatMusic = v.RepeatMusic;
  s.BeginPlayMusic = v.BeginPlayMusic;
  s.FaderEnabled = v.FaderEnabled;
  s.FaderIn = Ms(std::clamp(v.FaderIn, L::MinFade, L::MaxFade));
  s.FaderOut = Ms(std::clamp(v.FaderOut, L::MinFade, L::MaxFade));
  // With the password switched off it is cleared. With it on but never retyped, the stored hash is
  // left untouched.
  if (!v.PasswordEnabled)
    s.Password.clear();
  else if (v.PasswordEdited)
    s.SetPassword(v.PasswordText);
  // 8. The playlist, and the durations fitted to it when asked.
  s.ClearMusic();
  // The project's music is rebuilt from the rows in their current order.
  for (const TPlaylistRow& row : v.Playlist) s.AddMusicFile(row.FileName, row.Duration);
  // The project's own count, taken after the re-adding, decides whether to fit the durations, not
  // the number of rows in the copy.
  if (v.MusicSyncRequested && s.GetMusicCount() > 0) s.FitDurationsToMusic();
  // 9. The automatic text.
  const bool result = redraw || v.AutoText != s.AutoText || v.AutoTextChanged;
  // 10.
  s.AutoText = v.AutoText;
  s.AutoTextPos = std::clamp(v.AutoTextPos, 0, 8);
  TTextObject& t = s.AutoTextObject;
  t.FontName = v.FontName;
  t.H = std::clamp(v.FontHeight, L::MinTextHeight, L::MaxTextHeight);
  t.Bold = v.Bold;
  t.Italic = v.Italic;
  t.Underline = v.Underline;
  t.Angle = std::clamp(v.Angle, -L::MaxAngle, L::MaxAngle);
  t.Shadow = v.Shadow;
  t.Bkgnd = std::uint8_t(std::clamp(v.TextFill, 0, 2));
  t.Color2 = Color32FromWin(v.TextColor);
  t.GradIndex = std::clamp(v.GradIndex, 0, 10);
  t.TextureName = v.TextureName;
  t.Contur = v.Outline;
  t.CnColor = Color32FromWin(v.OutlineColor);
  t.CnW = float(std::clamp(v.OutlineWidth, L::MinOutline, L::MaxOutline));
  t.Text = v.Text;
  // UpdateAutoText runs only when the text style or content was marked changed, for example by
  // RestoreDefaults.
  if (v.AutoTextChanged) s.UpdateAutoText(-1);
  // 11.
  s.Modified = true;
  return result;
}

// Resets only the fields of the given page; an unknown page changes nothing.
void RestoreDefaults(TSettingsValues& v, int page, int screenProportion, bool arialInstalled) {
  switch (page) {
    case spMain:
      v.ResetSlideDurationsRequested = v.ResetEffectDurationsRequested = false;
      v.RandomSlides = v.ManualMode = v.ShowPlayer = false;
      v.EventEndShow = 0;
      v.SlideInterval = 2.5;
      v.EffectInterval = 1.5;
      v.ImageBorderColor = clWhite;
      v.ImageBorderWidth = 10;
      v.ImageBorder = false;
      v.FillStyle = 0;
      v.FillColor2 = clGray;
      v.FillColor1 = clBlack;
      v.GradientStyle = 0;
      v.PictureName.clear();
      v.PictureStyle = 0;
      break;
    case spScreen:
      v.CursorEntry = ceHideAfter;
      v.CursorSeconds = 3;
      v.FullScreen = true;
      v.WindowWidth = 800;
      v.WindowHeight = 600;
      v.WindowTitle.clear();
      v.ScreenProportion = std::clamp(screenProportion, 0, 5);
      v.BorderWidth = v.BorderHeight = 0;
      v.IconFile.clear();
      break;
    case spMusic:
      v.MusicSyncRequested = false;
      v.RandomMusic = v.BeginPlayMusic = v.RepeatMusic = false;
      ClearTracks(v);
      v.FaderIn = v.FaderOut = 3;
      v.FaderEnabled = false;
      break;
    case spAutoText:
      v.AutoTextPos = 0;
      // If Arial is missing, the current font is kept.
      if (arialInstalled) v.FontName = "Arial";
      v.FontHeight = 72;
      v.Bold = v.Italic = v.Underline = false;
      v.Angle = 0;
      v.Shadow = true;
      v.Text = DefaultAutoText();
      v.TextFill = 0;
      v.TextColor = clWhite;
      v.GradIndex = 0;
      v.TextureName.clear();
      v.Outline = true;
      v.OutlineColor = clGray;
      v.OutlineWidth = 2;
      v.AutoText = false;
      // Setting AutoTextChanged makes ApplySettingsToProject report a redraw and call
      // UpdateAutoText.
      v.AutoTextChanged = true;
      break;
    case spProtection:
      v.PasswordEnabled = false;
      v.PasswordText.clear();
      // PasswordEdited is set together with the password being switched off, so OK clears any
      // stored password.
      v.PasswordEdited = true;
      break;
    default:
      break;
  }
}

// These are pure functions of the copy and slideCount, so the same values always enable the same
// controls.
TSettingsEnabled SettingsEnabled(const TSettingsValues& v, int slideCount) {
  TSettingsEnabled e;
  const int rows = int(v.Playlist.size());
  const int sel = v.SelectedRow;
  e.CursorSeconds = v.CursorEntry == ceHideAfter;
  e.WindowSize = !v.FullScreen;
  e.PasswordEdit = v.PasswordEnabled;
  e.ApplyToAll = slideCount > 0;
  e.Synchronise = rows > 0 && slideCount > 0;
  // Row 0 cannot move up; a selection of -1 or past the end enables nothing.
  e.MoveUp = sel > 0 && sel < rows;
  // With 3 rows, selection 1 can move down and selection 2, the last row, cannot.
  e.MoveDown = sel >= 0 && sel < rows - 1 && rows >= 2;
  e.Delete = sel >= 0 && sel < rows;
  e.Clear = rows > 0;
  e.AutoTextControls = v.AutoText;
  return e;
}

// Fills 0 and 1 show Shape2. Only fill 1 shows Shape1 and the gradient list. Only fill 2 shows the
// picture controls and gets the taller group.
TBackgroundLayout BackgroundLayout(int fillStyle) {
  TBackgroundLayout l;
  l.Shape2Left = fillStyle == 0 ? 160 : 254;
  l.Shape2Width = fillStyle == 0 ? 151 : 57;
  l.GroupHeight = fillStyle == 2 ? 145 : 121;
  l.PictureControls = fillStyle == 2;
  l.Shape2 = fillStyle == 0 || fillStyle == 1;
  l.Shape1AndGradient = fillStyle == 1;
  return l;
}

// The first track added to an empty list becomes selected; otherwise the selection stays where it
// is.
void AddTrack(TSettingsValues& v, const std::string& fileName, std::int64_t durationMs) {
  v.Playlist.push_back({fileName, durationMs});
  if (v.SelectedRow < 0) v.SelectedRow = 0;
}

void DeleteSelectedTrack(TSettingsValues& v) {
  const int rows = int(v.Playlist.size());
  if (v.SelectedRow < 0 || v.SelectedRow >= rows) return;
  v.Playlist.erase(v.Playlist.begin() + v.SelectedRow);
  // The selection keeps its index, so the next row takes the deleted one's place. If the last row
  // was deleted, the selection moves up one, and it becomes -1 when the list empties.
  if (v.SelectedRow >= int(v.Playlist.size())) v.SelectedRow = int(v.Playlist.size()) - 1;
  if (v.Playlist.empty()) v.MusicSyncRequested = false;
}

void ClearTracks(TSettingsValues& v) {
  v.Playlist.clear();
  v.SelectedRow = -1;
  v.MusicSyncRequested = false;
}

// A from or to outside the list, with to == rows still allowed, is ignored.
void MoveTrack(TSettingsValues& v, int from, int to) {
  const int rows = int(v.Playlist.size());
  if (from < 0 || from >= rows || to < 0 || to > rows) return;
  // "To the end" is the last index once the row has been taken out: with 4 rows, MoveTrack(v, 0,
  // 4) puts row 0 at index 3.
  if (to >= rows) to = rows - 1;
  TPlaylistRow row = std::move(v.Playlist[std::size_t(from)]);
  v.Playlist.erase(v.Playlist.begin() + from);
  v.Playlist.insert(v.Playlist.begin() + to, std::move(row));
  v.SelectedRow = to;
}

// Rows of unknown length (-1) add nothing to the music total.
TMusicTotals MusicTotals(const TSettingsValues& v, const TSlideShow& show) {
  TMusicTotals t;
  for (const TPlaylistRow& row : v.Playlist)
    if (row.Duration >= 0) t.Music += row.Duration;
  // While synchronising, the show will be fitted to the music, so its shown length equals the
  // music total; otherwise it comes from the project's GetSlideStartTime(-1).
  t.Show = v.MusicSyncRequested ? t.Music : show.GetSlideStartTime(-1);
  return t;
}

std::int64_t ReadTrackLength(const std::string& fileName) {
  try {
    TAudioDecoder decoder(fileName, 0, -1, AudioFormat{});
    return decoder.LengthMs();
  } catch (const std::exception&) {
    // Any std::exception from opening or reading the file is reported as an unknown length rather
    // than stopping the dialog.
    return -1;
  }
}

}  // namespace lumetra
