#include "editor/commands/CommandRules.h"

#include <charconv>

namespace lumetra {

namespace {
using C = TCommand;
using A = THandlerArea;

constexpr std::array<TCommandInfo, CommandCount> kCommands{{
    {C::NewProject, "NewProjectItem", "&Новый проект", "Ctrl+N", A::Project},
    {C::OpenProject, "OpenProjectItem", "&Открыть проект", "Ctrl+O", A::Project},
    {C::SaveProject, "SaveProjectItem", "&Сохранить проект", "Ctrl+S", A::Project},
    {C::SaveProjectAs, "SaveProjectAsItem", "Со&хранить проект как...", "", A::Project},
    {C::SaveVideo, "SaveVideoItem", "Создать &видео слайд-шоу", "F9", A::Project},
    {C::SaveDvd, "SaveDvdItem", "Создать DVD с&лайд-шоу", "F10", A::Project},
    {C::SaveScr, "SaveScrItem", "Создать &Экранную заставку", "F11", A::Project},
    {C::SaveExe, "SaveExeItem", "Создать EXE с&лайд-шоу", "F12", A::Project},
    {C::RecentProjects, "OldProjectsItem", "Н&едавние проекты", "", A::Project},
    {C::Exit, "ExitItem", "&Выход", "Alt+F4", A::Shell},
    {C::CutSlide, "CutItem", "Вырезать слайд", "Ctrl+X", A::Clipboard},
    {C::CopySlide, "CopyItem", "Копировать слайд", "Ctrl+C", A::Clipboard},
    {C::PasteSlide, "PasteItem", "Вставить слайд", "Ctrl+V", A::Clipboard},
    {C::DeleteSelection, "DeleteItem", "&Удалить", "Del", A::Timeline},
    {C::ClearSlides, "ClearItem", "О&чистить список слайдов", "Ctrl+Del", A::Timeline},
    {C::DuplicateSlide, "DuplicateItem", "Дублировать слайд", "Ctrl+D", A::Clipboard},
    {C::Preview, "PreviewItem", "Пр&осмотр", "F5", A::Preview},
    {C::PreviewFromSelected, "PreviewSelItem", "Просмотр с &выделенного слайда", "Ctrl+F5", A::Preview},
    {C::ChooseTheme, "ChooseThemeItem", "В&ыбрать оформление для проекта", "", A::Shell},
    {C::RemoveTheme, "RemoveThemeItem", "&Убрать оформление", "", A::Browsers},
    {C::StretchAll, "StretchAllItem", "&Растянуть все...", "Ctrl+H", A::Timeline},
    {C::FitAll, "FitAllItem", "У&местить все...", "Ctrl+J", A::Timeline},
    {C::SettingsMain, "SettingsMainItem", "Основные &настройки проекта", "", A::Settings},
    {C::SettingsScreen, "SettingsScreenItem", "Настройки &экрана", "", A::Settings},
    {C::SettingsMusic, "SettingsMusicItem", "Му&зыка проекта", "Ctrl+M", A::Settings},
    {C::SettingsAutoText, "SettingsAutoTextItem", "&Авто-текст", "", A::Settings},
    {C::SettingsProtection, "SettingsProtectItem", "Нас&тройки защиты проекта", "", A::Settings},
    {C::AddImages, "AddImagesItem", "Д&обавить изображения", "Ins", A::Photos},
    {C::EditSlide, "EditSlideItem", "&Редактировать слайд", "", A::Timeline},
    {C::StretchPicture, "StretchPictureItem", "Р&астянуть изображение", "", A::Timeline},
    {C::CenterPicture, "CenterPictureItem", "Ра&зместить изображение по центру", "", A::Timeline},
    {C::MoveToBeginning, "MoveBeginItem", "Переместить в &начало", "Ctrl+Home", A::Timeline},
    {C::MoveToEnd, "MoveEndItem", "Переместить в &конец шоу", "Ctrl+End", A::Timeline},
    {C::DisplayTime, "DisplayTimeItem", "Д&лительность показа", "", A::Timeline},
    {C::EffectTime, "EffectTimeItem", "Дл&ительность эффекта", "", A::Timeline},
    {C::ShowTheme, "ShowThemeItem", "Показ&ывать оформление", "", A::Timeline},
    {C::ProjectSettings, "ProjectSettingsItem", "Н&астройки проекта", "Ctrl+P", A::Settings},
    {C::FavoritesEditor, "FavoritesItem", "&Избранные папки", "", A::Shell},
    {C::HelpFile, "HelpItem", "&Справочная система...", "F1", A::Shell},
    {C::Tutorial, "TutorialItem", "Он-лайн у&чебник", "", A::Shell},
    {C::Codecs, "CodecsItem", "Скачать &кодеки", "", A::Shell},
    {C::Site, "SiteItem", "Са&йт программы", "", A::Shell},
    {C::Support, "SupportItem", "&Техническая поддержка", "", A::Shell},
    {C::Samples, "SamplesItem", "&Примеры слайд-шоу", "", A::Shell},
    {C::CheckUpdate, "UpdateItem", "Проверить обновление...", "", A::UpdateCheck},
    {C::About, "AboutItem", "&О программе...", "", A::Shell},
    {C::HistoryBack, "BackButton", "Назад", "", A::Photos},
    {C::HistoryForward, "ForwardButton", "Вперед", "", A::Photos},
    {C::AddPhoto, "AddPhotoButton", "Добавить фото", "", A::Photos},
    {C::OpenPhoto, "OpenPhotoItem", "Открыть", "", A::Photos},
    {C::EditPhoto, "EditPhotoItem", "Редактировать", "", A::Photos},
    {C::RotateLeft, "RotateLeftButton", "Повернуть влево", "", A::Photos},
    {C::RotateRight, "RotateRightButton", "Повернуть вправо", "", A::Photos},
    {C::AddAllPhotos, "AddAllButton", "Добавить все", "", A::Photos},
    {C::SelectAllPhotos, "SelectAllItem", "Выделить все", "", A::Photos},
    {C::DeselectPhotos, "DeselectItem", "Снять выделение", "", A::Photos},
    {C::DeletePhoto, "DeletePhotoItem", "Удалить", "", A::Photos},
    {C::DeleteSlideButton, "DeleteSlideButton", "Удалить фото", "", A::Timeline},
    {C::DeleteAllSlides, "DeleteAllButton", "Удалить все", "", A::Timeline},
    {C::FavoritesMenu, "FavoritesButton", "Избранные папки", "", A::Photos},
    {C::ApplyEffectToAll, "ApplyAllButton", "Применить ко всем", "", A::Browsers},
    {C::TemplateAdd, "TemplateAddButton", "Добавить в слайд-шоу", "", A::Browsers},
    {C::TemplateCreate, "TemplateCreateButton", "Создать шаблон", "", A::Browsers},
    {C::TemplateEdit, "TemplateEditButton", "Изменить", "", A::Browsers},
    {C::TemplateDelete, "TemplateDeleteButton", "Удалить", "", A::Browsers},
    {C::ApplyTheme, "ApplyThemeButton", "Применить оформление", "", A::Browsers},
    {C::EditSubmenu, "EditSubItem", "Правка", "", A::Shell},
    {C::RemoveEffect, "RemoveEffectItem", "Убрать эффект", "", A::Timeline},
    {C::DissolveEffect, "DissolveItem", "Эффект растворения", "", A::Timeline},
}};

constexpr bool TableInOrder() {
  for (std::size_t i = 0; i < kCommands.size(); ++i)
    if (static_cast<std::size_t>(kCommands[i].Id) != i) return false;
  return true;
}
static_assert(TableInOrder(), "the command table is indexed by TCommand");
}  // namespace

const std::array<TCommandInfo, CommandCount>& CommandTable() {
  return kCommands;
}

TControlSet UpdateControls(const TControlState& s) {
  TControlSet r;
  auto set = [&r](TCommand c, bool on) { r.Enabled[static_cast<std::size_t>(c)] = on; };
  // Commands without a rule are always enabled.
  r.Enabled.set();

  set(C::HistoryBack, s.HistoryIndex > 0);
  set(C::HistoryForward, s.HistoryIndex < s.HistoryCount - 1);

  const bool pictureUnderMouse = s.BrowserItems > 0 && s.ItemUnderMouseIsPicture;
  for (C c : {C::AddPhoto, C::OpenPhoto, C::EditPhoto}) set(c, pictureUnderMouse);
  set(C::RotateLeft, pictureUnderMouse && s.PhotoBrowserFocused);
  set(C::RotateRight, pictureUnderMouse && s.PhotoBrowserFocused);
  set(C::AddAllPhotos, s.BrowserItems > 0 && s.LastItemIsPicture);
  set(C::SelectAllPhotos, s.BrowserItems > 0 && s.LastItemIsPicture);
  set(C::DeselectPhotos, s.BrowserSelected > 0);
  set(C::DeletePhoto, s.ItemUnderMouseExists && !s.ItemUnderMouseIsParent);

  const bool selection = s.Selection >= 0 && s.Slides > 0;
  const bool slides = s.Slides > 0;
  set(C::DeleteSlideButton, selection);
  set(C::DeleteAllSlides, slides);
  set(C::ClearSlides, slides);
  set(C::ShowTheme, selection && s.HasTheme);
  r.ShowThemeChecked = selection && s.SelectedShowTheme;

  for (C c : {C::Preview, C::StretchAll, C::FitAll, C::SaveVideo, C::SaveDvd, C::SaveScr, C::SaveExe})
    set(c, slides);
  set(C::ApplyEffectToAll, s.SelectedEffect && slides);
  set(C::PreviewFromSelected, selection);
  for (C c : {C::TemplateAdd, C::TemplateEdit, C::TemplateDelete}) set(c, s.TemplateSelected);
  set(C::EditSubmenu, slides || s.ClipboardHasSlide);
  for (C c : {C::CutSlide, C::CopySlide, C::DuplicateSlide, C::DeleteSelection, C::EditSlide,
              C::StretchPicture, C::CenterPicture, C::DisplayTime, C::EffectTime})
    set(c, selection);
  set(C::PasteSlide, s.ClipboardHasSlide);
  set(C::MoveToBeginning, selection && s.Selection > 0);
  set(C::MoveToEnd, selection && s.Selection < s.Slides - 1);
  set(C::RemoveTheme, s.HasTheme);

  r.InfoLabelVisible = !slides;
  r.EditSlideButtonEnabled = selection;
  r.DelayEditEnabled = selection && !(s.TransitionCellSelected && s.SelectedTransitionIsCut);
  return r;
}

std::string DurationBoxText(double seconds, char decimalPoint) {
  std::string text;
  for (int decimals = 2; decimals >= 0; --decimals) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, decimals).ptr;
    text.assign(buffer, end);
    if (int(text.size()) <= DurationBoxMaxLength) break;
  }
  for (char& c : text)
    if (c == '.') c = decimalPoint;
  return text;
}

bool LeftSplitterAccepts(int newWidth, bool transitionPlaying) {
  return !(transitionPlaying && newWidth < 250);
}

}  // namespace lumetra
