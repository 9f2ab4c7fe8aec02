// The main window's commands and the rule that decides which of them are enabled, as plain data
// so that the rule is tested as a table without a window.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/play/SlidePlay.h"

namespace lumetra {

// Every command of the main window: menu items, buttons and popup items that run the same
// handler share one command (and one QAction).
enum class TCommand : int {
  // File
  NewProject,
  OpenProject,
  SaveProject,
  SaveProjectAs,
  SaveVideo,
  SaveDvd,
  SaveScr,
  SaveExe,
  RecentProjects,
  Exit,
  // Edit
  CutSlide,
  CopySlide,
  PasteSlide,
  DeleteSelection,
  ClearSlides,
  DuplicateSlide,
  // Project
  Preview,
  PreviewFromSelected,
  ChooseTheme,
  RemoveTheme,
  StretchAll,
  FitAll,
  SettingsMain,
  SettingsScreen,
  SettingsMusic,
  SettingsAutoText,
  SettingsProtection,
  // Slide
  AddImages,
  EditSlide,
  StretchPicture,
  CenterPicture,
  MoveToBeginning,
  MoveToEnd,
  DisplayTime,
  EffectTime,
  ShowTheme,
  // Settings
  ProjectSettings,
  FavoritesEditor,
  // Help
  HelpFile,
  Tutorial,
  Codecs,
  Site,
  Support,
  Samples,
  CheckUpdate,
  About,
  // Photo browser buttons and popup
  HistoryBack,
  HistoryForward,
  AddPhoto,
  OpenPhoto,
  EditPhoto,
  RotateLeft,
  RotateRight,
  AddAllPhotos,
  SelectAllPhotos,
  DeselectPhotos,
  DeletePhoto,
  DeleteSlideButton,
  DeleteAllSlides,
  FavoritesMenu,
  // Transitions, templates, themes pages
  ApplyEffectToAll,
  TemplateAdd,
  TemplateCreate,
  TemplateEdit,
  TemplateDelete,
  ApplyTheme,
  // Timeline popup
  EditSubmenu,
  RemoveEffect,
  DissolveEffect,
  Count_
};
inline constexpr std::size_t CommandCount = static_cast<std::size_t>(TCommand::Count_);

// Which part of the editor runs a command's handler.
enum class THandlerArea : int {
  Shell,
  Preview,
  Project,
  Photos,
  Browsers,
  Timeline,
  Clipboard,
  Settings,
  UpdateCheck
};

struct TCommandInfo {
  TCommand Id;
  std::string_view Name;      // object name, the key of the language file
  std::string_view Caption;   // built-in caption
  std::string_view Shortcut;  // QKeySequence text, "" for none
  THandlerArea Area;
};
// The command table, indexed by TCommand.
const std::array<TCommandInfo, CommandCount>& CommandTable();
inline const TCommandInfo& CommandInfo(TCommand c) {
  return CommandTable()[static_cast<std::size_t>(c)];
}

// What the enabling rule looks at.
struct TControlState {
  int HistoryIndex = -1, HistoryCount = 0;
  // Photo browser
  int BrowserItems = 0;
  bool ItemUnderMouseIsPicture = false;  // the item of the last mouse-down is a picture
  bool ItemUnderMouseExists = false;
  bool ItemUnderMouseIsParent = false;  // the parent-folder item
  bool LastItemIsPicture = false;
  int BrowserSelected = 0;
  bool PhotoBrowserFocused = false;
  // Project and timeline
  int Slides = 0;
  int Selection = -1;  // the timeline's selected index (frame, else transition cell)
  bool TransitionCellSelected = false;
  bool SelectedTransitionIsCut = false;
  bool SelectedShowTheme = false;
  bool HasTheme = false;
  bool SelectedEffect = false;  // an item of the visible transition browser was pressed
  bool TemplateSelected = false;
  bool ClipboardHasSlide = false;
};

struct TControlSet {
  std::bitset<CommandCount> Enabled;
  bool ShowThemeChecked = false;
  bool InfoLabelVisible = false;
  bool EditSlideButtonEnabled = false;
  bool DelayEditEnabled = false;  // DelayLabel and SecLabel1 follow it

  bool IsEnabled(TCommand c) const { return Enabled[static_cast<std::size_t>(c)]; }
};

// The enabled state of every command for a state of the window.
TControlSet UpdateControls(const TControlState& s);

// The slide-duration box holds at most this many characters, from 0.3 to 65000 seconds (the longest
// time a project holds); it shows its lowest value while no slide or transition is selected.
inline constexpr int DurationBoxMaxLength = 5;
inline constexpr double DurationBoxMinSeconds = 0.3;
inline constexpr double DurationBoxMaxSeconds = MaxShowTimeMs / 1000.0;
// The box's text for a duration in seconds: two decimals ("0,30"), fewer when the text would be
// longer than the box allows ("100,5", "65000").
std::string DurationBoxText(double seconds, char decimalPoint);
// The left splitter takes a new width of the left panel unless a transition plays in the preview
// and the width is below 250.
bool LeftSplitterAccepts(int newWidth, bool transitionPlaying);

}  // namespace lumetra
