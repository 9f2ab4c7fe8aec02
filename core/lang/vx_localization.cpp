/*
 * Holds every translatable interface text as a named global reference into one shared store,
 * replaces those texts with a chosen language's, and derives the language-dependent web addresses
 * and user folder paths. Each RegisterNamedText call appends its built-in text to two parallel
 * stores, the built-in one and the one in force, and returns a reference into the one in force, so
 * a named global reads whatever that store holds at its position. NamedTexts pairs each global
 * with a file section and key, and IndexOfKey turns a key into a store position by matching
 * addresses; Find, Text and Set all go through it. LoadLanguage opens the language file, resets
 * the texts to the built-in ones, reads every listed key over them, then rebuilds the web
 * addresses and runs the field-init steps. GetLanguage picks the language number from the settings
 * or the system locale, and InitSharedFolderPaths fills four user folders from the XDG user-dirs
 * file.
 */
#include "core/lang/vx_localization.h"

#include <QLocale>
#include <QStringList>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "core/lang/IniLangReader.h"
#include "core/lang/MemIniFile.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_textutils.h"
#include "core/xml/TextEncoding.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {

// ---- The texts as one object. The definitions below fill it in their order.

TLocalizedTexts& TLocalizedTexts::BuiltinStore() {
  // A function-local static is built on first use, so it already exists when the first named text
  // definition below, itself initialized at namespace scope, calls RegisterNamedText.
  static TLocalizedTexts builtin;
  return builtin;
}

// Read-only view of the built-in store; ResetNamedTexts and BuiltinNamedText read from it, and in
// this unit only RegisterNamedText writes through BuiltinStore.
const TLocalizedTexts& TLocalizedTexts::Builtin() {
  return BuiltinStore();
}

// The texts in force; only this unit changes them.
TLocalizedTexts& LocalizedTexts() {
  // Function-local static for the same reason as BuiltinStore; its values_ hold the strings the
  // named globals refer to, so changing an entry here changes what that global reads at once.
  static TLocalizedTexts inForce;
  return inForce;
}

// Const access for readers; changes go through LocalizedTexts, Set, AssignFrom or
// TScopedLocalizedTexts.
const TLocalizedTexts& Texts() {
  return LocalizedTexts();
}

// Overrides the texts in force for the lifetime of this object: saved_ is initialized from the
// current texts before AssignFrom writes the given ones over them. AssignFrom copies only the
// positions both objects hold, so texts beyond the given object's size stay as they were.
TScopedLocalizedTexts::TScopedLocalizedTexts(const TLocalizedTexts& texts) : saved_(LocalizedTexts()) {
  LocalizedTexts().AssignFrom(texts);
}

// Writes the texts held at construction back, which also undoes any Set made on the texts in force
// while the object lived; nested overrides have to end in reverse order for each to restore what
// it found.
TScopedLocalizedTexts::~TScopedLocalizedTexts() {
  LocalizedTexts().AssignFrom(saved_);
}

// Appends the built-in text to both stores in one step, so a position names the same text in each.
// values_ is a std::deque, and emplace_back at the end of a deque leaves references to earlier
// elements valid, which is what lets every earlier named global keep its reference while later
// ones register. The returned reference is to the copy in force, not to the built-in one.
std::string& RegisterNamedText(const char* builtin) {
  TLocalizedTexts::BuiltinStore().values_.emplace_back(builtin);
  TLocalizedTexts& texts = LocalizedTexts();
  texts.values_.emplace_back(builtin);
  return texts.values_.back();
}

// ---- The named texts with their built-in texts.

const std::string& SHELL_VIDEO = RegisterNamedText("Видео");
// Each definition here takes the next position in both stores; until a language is loaded its
// global reads the built-in text given here.
const std::string& SHELL_DOC = RegisterNamedText("Документы");
const std::string& SHELL_IMAGES = RegisterNamedText("Изображения");
const std::string& SHELL_MUSIC = RegisterNamedText("Музыка");

const std::string& CAPTION_CLOSE = RegisterNamedText("Закрыть");
const std::string& CAPTION_CANCEL = RegisterNamedText("Отмена");
const std::string& CAPTION_BUTTON_HELP = RegisterNamedText("Справка");
const std::string& CAPTION_BUTTON_ALL = RegisterNamedText("Все");
const std::string& CAPTION_SLIDE_NUM = RegisterNamedText("Слайд №");
const std::string& CAPTION_STATUS_SLIDE = RegisterNamedText("Слайд: %d из %d");
const std::string& CAPTION_DEF_PROJECT_NAME = RegisterNamedText("Проект1");
const std::string& CAPTION_FAVORITES_NAME = RegisterNamedText("Имя");
const std::string& CAPTION_FAVORITES_PATH = RegisterNamedText("Расположение");
const std::string& CAPTION_QPZ_FILTER = RegisterNamedText("Файлы проектов (*.qpz)");
const std::string& CAPTION_MAIN = RegisterNamedText("Lumetra");
const std::string& CAPTION_LABEL_CAPTION1 = RegisterNamedText("Номер слайда");
const std::string& CAPTION_LABEL_CAPTION2 = RegisterNamedText("Количество слайдов");
const std::string& CAPTION_LABEL_CAPTION3 = RegisterNamedText("Имя слайда");
const std::string& CAPTION_LABEL_CAPTION4 = RegisterNamedText("Путь к файлу картинки");
const std::string& CAPTION_LABEL_CAPTION5 = RegisterNamedText("Имя файла картинки");
const std::string& CAPTION_LABEL_CAPTION6 = RegisterNamedText("Размер картинки в пикселях");
const std::string& CAPTION_LABEL_CAPTION7 = RegisterNamedText("Время снимка (данные из Exif)");
const std::string& CAPTION_LABEL_CAPTION8 = RegisterNamedText("Дата снимка (данные из Exif)");
const std::string& CAPTION_LABEL_CAPTION9 = RegisterNamedText("Комментарий к снимку (данные из Exif)");
const std::string& CAPTION_LABEL_CAPTION10 = RegisterNamedText("Описание снимка (данные из Exif)");

const std::string& MSG_NOT_CHECK_UPDATES = RegisterNamedText("Не удалось проверить обновления...");
const std::string& MSG_NONE_NEW_VERSION = RegisterNamedText("Вы используете самую последнюю версию.");
const std::string& MSG_REPLAY_SHOW = RegisterNamedText("Начать просмотр заново?");
const std::string& MSG_FILE_NOT_FOUND = RegisterNamedText("Файл не найден или не может быть открыт!");
const std::string& MSG_BAD_PROJECT_FORMAT = RegisterNamedText("Файл проекта имеет неверный формат.");
const std::string& MSG_ABORT_LOAD_PROJECT = RegisterNamedText("Загрузка проекта отменена.");
const std::string& MSG_ERROR_WRITE = RegisterNamedText("Ошибка при записи файла.");
const std::string& MSG_NOT_ROTATE_IMAGE = RegisterNamedText(
    "Это изображение нельзя повернуть, не потеряв его часть (кадры анимации, глубину цвета, краски "
    "печати или сохранённые вместе с ним изображения и данные); файл не изменен.");
const std::string& MSG_FILE_CHANGED_WHILE_TURNED = RegisterNamedText(
    "Другая программа изменила, заменила или переместила этот файл, пока он поворачивался; он не "
    "повёрнут, а то, что та программа оставила под этим именем, сохранено.");
const std::string& MSG_NOT_ROTATE_FORMAT = RegisterNamedText(
    "Изображения этого вида нельзя записать обратно, поэтому его нельзя повернуть; файл не изменен.");
const std::string& MSG_NOT_ROTATE_FRAMES = RegisterNamedText(
    "Это изображение — анимация или содержит несколько страниц, которые не удалось повернуть все; файл не "
    "изменен.");
const std::string& MSG_NOT_ROTATE_DEPTH = RegisterNamedText(
    "У этого изображения глубина цвета больше, чем можно записать обратно, и при повороте она была бы "
    "потеряна; файл не изменен.");
const std::string& MSG_NOT_ROTATE_INKS = RegisterNamedText(
    "Это изображение хранится в красках печати (CMYK), которые при повороте были бы потеряны; файл не "
    "изменен.");
const std::string& MSG_NOT_ROTATE_LAYERS = RegisterNamedText(
    "Это изображение состоит из слоёв, которые при повороте слились бы в один; файл не изменен.");
const std::string& MSG_NOT_ROTATE_DRAWING = RegisterNamedText(
    "Это изображение — векторный рисунок, который при повороте превратился бы в точки; файл не изменен.");
const std::string& MSG_NOT_ROTATE_CAMERA_DATA = RegisterNamedText(
    "Это необработанный снимок камеры (RAW), данные которого при повороте были бы потеряны; файл не "
    "изменен.");
const std::string& MSG_NOT_ROTATE_TAG = RegisterNamedText(
    "Это изображение содержит данные, которые после поворота перестали бы быть верными; файл не изменен.");
const std::string& MSG_NOT_ROTATE_DAMAGED =
    RegisterNamedText("Изображение повреждено или не читается; файл не изменен.");
const std::string& MSG_NOT_ROTATE_MISSING = RegisterNamedText(
    "Этого файла больше нет (возможно, он перемещён, переименован или удалён); ничего не повёрнуто.");
const std::string& MSG_NOT_ROTATE_NOT_READABLE =
    RegisterNamedText("Нет прав на чтение этого файла; файл не изменен.");
const std::string& MSG_NOT_ROTATE_READ_ONLY = RegisterNamedText(
    "Этот файл только для чтения, поэтому повёрнутое изображение не может его заменить; файл не изменен.");
const std::string& MSG_NOT_ROTATE_NO_REPLACE =
    RegisterNamedText("Нет прав на замену этого файла или на запись в его папку; файл не изменен.");
const std::string& MSG_NOT_ROTATE_READ_ONLY_DISK =
    RegisterNamedText("Этот файл находится на диске, доступном только для чтения; файл не изменен.");
const std::string& MSG_NOT_ROTATE_DISK_FULL =
    RegisterNamedText("Диск заполнен: для повёрнутого изображения нет места; файл не изменен.");
const std::string& MSG_NOT_ROTATE_FAILED =
    RegisterNamedText("Изображение не удалось повернуть; файл не изменен.");
const std::string& MSG_NOT_LOAD_THEME = RegisterNamedText("Невозможно загрузить тему оформления!");
const std::string& MSG_TEMP_NO_LOAD1 =
    RegisterNamedText("Не удается загрузить данный шаблон, возможно он удален.");
const std::string& MSG_NOT_CREATE_TEMP = RegisterNamedText("Не удалось создать папку для списка шаблонов.");
const std::string& MSG_NOT_FIND_APP_DATA =
    RegisterNamedText("Не удалось найти папку Application Data для создания списка шаблонов.");
const std::string& MSG_NOT_READ_TEMP = RegisterNamedText("Невозможно прочитать файл шаблона.");
const std::string& MSG_NOT_FILE_TEMP = RegisterNamedText("Не удается создать файл шаблона.");
const std::string& MSG_NOT_THUMB_TEMP = RegisterNamedText("Не удается создать папку шаблона.");
const std::string& MSG_NOT_WRITE_FAVORITES =
    RegisterNamedText("Не удается сохранить список избранных папок!");
const std::string& MSG_NOT_READ_FAVORITES = RegisterNamedText("Не удается прочитать список избранных папок!");
const std::string& MSG_NOT_READ_SETTINGS = RegisterNamedText(
    "Не удается прочитать файл настроек. Программа использует настройки по умолчанию и не изменяет этот "
    "файл:");
const std::string& MSG_NO_DISPLAY = RegisterNamedText(
    "Не удается открыть экран: программе нужен графический рабочий стол (X11 или Wayland).");
const std::string& MSG_NO_ANSWER = RegisterNamedText("%s не отвечает");
const std::string& MSG_NO_PLATFORM = RegisterNamedText("Такая платформа не установлена: %s");
const std::string& MSG_MUSIC_NOT_REGULAR = RegisterNamedText(
    "Не добавлено в список музыки, так как это не обычный файл (канал, устройство или папка):");
const std::string& MSG_MUSIC_NOT_IN_VIDEO = RegisterNamedText(
    "Не включено в музыку видео, так как это не обычный файл (канал, устройство или папка):");
const std::string& MSG_MUSIC_NOT_IN_SHOW = RegisterNamedText(
    "Не включено в музыку слайд-шоу, так как это не обычный файл (канал, устройство или папка):");
const std::string& MSG_NO_PROGRAM_OPENS =
    RegisterNamedText("Не задана программа, которая открывает этот файл или адрес:");
const std::string& MSG_SHOW_NOT_STARTED = RegisterNamedText("Не удается запустить слайд-шоу:");
const std::string& MSG_NO_LONGER_THERE = RegisterNamedText("Этого файла или папки больше нет:");
const std::string& MSG_ACCESS_DENIED =
    RegisterNamedText("Отказано в доступе: не удается прочитать или открыть:");
const std::string& MSG_OPENER_ENDED_ABNORMALLY =
    RegisterNamedText("Программа, которая открывает этот файл или адрес, завершилась аварийно:");
const std::string& MSG_CONVERTER_NOT_STARTED =
    RegisterNamedText("Не удается запустить программу создания видео:");
const std::string& MSG_EXIT_STATUS = RegisterNamedText("Она завершилась с кодом %d.");
const std::string& MSG_ENDED_BY_SIGNAL = RegisterNamedText("Она завершилась аварийно, по сигналу %s.");
const std::string& MSG_NOT_FOUND_IMAGE_1 = RegisterNamedText("Не удалось открыть файл изображения.");
const std::string& MSG_NOT_FOUND_IMAGE_2 = RegisterNamedText("Возможно он поврежден.");
const std::string& MSG_NOT_FOUND_IMAGE_3 = RegisterNamedText("Возможно он был переименован,");
const std::string& MSG_NOT_FOUND_IMAGE_4 = RegisterNamedText("перемещен или удален.");
const std::string& MSG_NOT_FOUND_IMAGE_DENIED =
    RegisterNamedText("Отказано в доступе: его нельзя прочитать.");
const std::string& MSG_LOAD_IN_PROGRESS = RegisterNamedText("Проект уже загружается.");
const std::string& MSG_CAPTION_TEXT_CUT = RegisterNamedText(
    "Текст надписи длиннее %d знаков сокращён до этой длины. При сохранении проекта сохранится только "
    "оставшийся текст:");
const std::string& CAPTION_AUTOTEXT_TEMPLATE = RegisterNamedText("Авто-текст");
const std::string& MSG_SLIDE_OBJECTS_CUT = RegisterNamedText(
    "Прочитаны только первые %d объектов слайда, в котором их больше. При сохранении проекта сохранится "
    "только прочитанное:");
const std::string& MSG_SLIDE_OBJECTS_FULL = RegisterNamedText("Слайд может содержать не более %d объектов.");
const std::string& MSG_PROJECT_TOO_LARGE = RegisterNamedText(
    "Проект слишком велик: файл такого размера нельзя будет открыть снова. Файл не изменён; удалите часть "
    "слайдов или надписей и сохраните проект ещё раз.");
const std::string& MSG_TEMPLATE_OBJECTS_CUT = RegisterNamedText(
    "Прочитаны только первые %d объектов шаблона, в котором их больше. При сохранении шаблона сохранится "
    "только прочитанное:");

// ---- The remaining named texts.

// Section "Captions"
const std::string& CAPTION_DURATION_MUSIC = RegisterNamedText("Общая длительность музыки: ");
const std::string& CAPTION_DURATION_SHOW = RegisterNamedText("Длительность слайд-шоу: ");
const std::string& CAPTION_DEFAULT_ICON = RegisterNamedText("(Иконка по умолчанию)");
const std::string& CAPTION_HIDE_AUTOTEXT = RegisterNamedText("Скрыть авто-текст");
const std::string& CAPTION_SHOW_AUTOTEXT = RegisterNamedText("Показывать авто-текст");
const std::string& CAPTION_SCREEN_PROPORTION = RegisterNamedText("\u00A0\u00A0(пропорции экрана Вашего ПК)");
const std::string& CAPTION_MUSIC_FILE = RegisterNamedText("Музыкальный файл");
const std::string& CAPTION_DURATION = RegisterNamedText("Длительность");
const std::string& CAPTION_COUNT_NULL = RegisterNamedText("Добавьте слайды в проект...");
const std::string& CAPTION_DELAY_EFFECT = RegisterNamedText("Длительность эффекта:");
const std::string& CAPTION_DELAY_SLIDE = RegisterNamedText("Длительность слайда:");
const std::string& CAPTION_EDIT_EFFECT = RegisterNamedText("Редактировать эффект");
const std::string& CAPTION_EDIT_SLIDE = RegisterNamedText("Редактировать слайд");
const std::string& CAPTION_SCREENS = RegisterNamedText("Экраны");
// The names of the shipped frame theme groups (CAPTION_THEME_GROUP_ + the folder's name).
const std::string& CAPTION_THEME_GROUP_CLASSIC = RegisterNamedText("Классические");
const std::string& CAPTION_THEME_GROUP_FILM = RegisterNamedText("Плёнка");
const std::string& CAPTION_THEME_GROUP_SOFT = RegisterNamedText("Мягкие");
const std::string& CAPTION_FIT_TEXT =
    RegisterNamedText("Данная функция позволяет уместить изображения на слайдах в экран.");
const std::string& CAPTION_BUTTON_FIT = RegisterNamedText("Уместить");
const std::string& CAPTION_TEMP_MY = RegisterNamedText("Мой шаблон");
const std::string& CAPTION_TEXT_DEF = RegisterNamedText("Текст надписи");
const std::string& CAPTION_EDIT_TEMP = RegisterNamedText("Редактирование шаблона");
const std::string& CAPTION_SET_THEMES = RegisterNamedText("Применять оформление после добавления в проект");
const std::string& CAPTION_SIZE = RegisterNamedText("Размер");
const std::string& CAPTION_QUALITY = RegisterNamedText("Качество");
const std::string& CAPTION_NO_DVD_QUALITY = RegisterNamedText("Недостаточно для DVD");
const std::string& CAPTION_NOMENU = RegisterNamedText("Без меню");
const std::string& CAPTION_MEMO_XVID_1 = RegisterNamedText("Видео в формате AVI со сжатием XviD.");
const std::string& CAPTION_MEMO_XVID_2 =
    RegisterNamedText("\u00A0Подходит для просмотра на компьютере и на DVD-плеерах с поддержкой XviD.");
const std::string& CAPTION_MEMO_DIVX_1 = RegisterNamedText("Видео в формате AVI со сжатием DivX.");
const std::string& CAPTION_MEMO_DIVX_2 =
    RegisterNamedText("\u00A0Подходит для DVD-плееров и телевизоров с поддержкой DivX.");
const std::string& CAPTION_MEMO_X264_1 = RegisterNamedText("Видео в формате AVI со сжатием H.264.");
const std::string& CAPTION_MEMO_X264_2 =
    RegisterNamedText("\u00A0Лучшее качество при небольшом размере файла; для просмотра на компьютере.");
const std::string& CAPTION_MEMO_HD_1080 =
    RegisterNamedText("Видео высокой четкости Full HD размером 1920x1080 точек. Соотношение сторон 16:9.");
const std::string& CAPTION_MEMO_HD_7201 =
    RegisterNamedText("Видео высокой четкости HD Ready размером 1280x720 точек. Соотношение сторон 16:9.");
const std::string& CAPTION_MEMO_HD_7202 =
    RegisterNamedText("Видео высокой четкости размером 1080x720 точек. Соотношение сторон 3:2.");
const std::string& CAPTION_MEMO_YOU_TUBE_1 =
    RegisterNamedText("Видео размером 320x240 точек для YouTube. Быстрая загрузка на сайт.");
const std::string& CAPTION_MEMO_YOU_TUBE_2 =
    RegisterNamedText("Видео размером 640x480 точек для YouTube. Стандартное качество.");
const std::string& CAPTION_MEMO_YOU_TUBE_3 =
    RegisterNamedText("Видео размером 1280x720 точек для YouTube. Высокое качество (HD).");
const std::string& CAPTION_DELETE_BORDERS = RegisterNamedText(
    "Черные полосы по краям видео появляются, когда пропорции слайдов проекта не совпадают с пропорциями "
    "экрана. Чтобы убрать их, выберите в настройках проекта пропорции экрана, на котором будет показано "
    "видео (например, 16:9 для широкоэкранного телевизора), и создайте видео заново.");
const std::string& CAPTION_MEMO_USER_VIDEO_1 = RegisterNamedText("Пользовательские настройки видео.");
const std::string& CAPTION_MEMO_IPOD =
    RegisterNamedText("Видео размером 320x240 точек для iPod. Соотношение сторон 4:3.");
const std::string& CAPTION_MEMO_IPHONE =
    RegisterNamedText("Видео размером 480x320 точек для iPhone и iPod touch. Соотношение сторон 15:10.");
const std::string& CAPTION_MEMO_IPHONE_4 =
    RegisterNamedText("Видео размером 960x640 точек для iPhone 4. Соотношение сторон 15:10.");
const std::string& CAPTION_MEMO_IPAD =
    RegisterNamedText("Видео размером 1280x720 точек для iPad. Соотношение сторон 16:9.");
const std::string& CAPTION_MEMO_PSP = RegisterNamedText("PSP Video");
const std::string& CAPTION_MEMO_PHONE_176 =
    RegisterNamedText("Видео размером 176x144 точек для мобильных телефонов с небольшим экраном.");
const std::string& CAPTION_MEMO_PHONE_320 =
    RegisterNamedText("Видео размером 320x240 точек для мобильных телефонов, 15 кадров в секунду.");
const std::string& CAPTION_MEMO_PHONE_320_2 = RegisterNamedText(
    "Видео размером 320x240 точек для мобильных телефонов с поддержкой H.264, 25 кадров в секунду.");
const std::string& CAPTION_MEMO_PHONE_640 = RegisterNamedText(
    "Видео размером 640x360 точек для смартфонов с широким экраном. Соотношение сторон 16:9.");
const std::string& CAPTION_MEMO_USER_VIDEO_2 =
    RegisterNamedText("Измените кодек, размер кадра и битрейт по своему усмотрению.");
const std::string& CAPTION_MEMO_DVD_1 =
    RegisterNamedText("DVD высокого качества. На диск DVD-5 помещается около 60 минут видео.");
const std::string& CAPTION_MEMO_DVD_2 =
    RegisterNamedText("DVD хорошего качества. На диск DVD-5 помещается около 90 минут видео.");
const std::string& CAPTION_MEMO_DVD_3 =
    RegisterNamedText("DVD стандартного качества. На диск DVD-5 помещается около 120 минут видео.");
const std::string& CAPTION_NEXT = RegisterNamedText("Далее >>");
const std::string& CAPTION_BACK = RegisterNamedText("<< Назад");
const std::string& CAPTION_STOP = RegisterNamedText("Остановить");
const std::string& CAPTION_CONVERT = RegisterNamedText("Конвертировать");
const std::string& CAPTION_WRITEDVD = RegisterNamedText("Создать DVD");
const std::string& CAPTION_DVD_NOT_SUPPORT = RegisterNamedText("Устройство не поддерживает запись DVD");
const std::string& CAPTION_DVD_BAD_DISC = RegisterNamedText("Запись на данный диск невозможна");
const std::string& CAPTION_DVD_NONE_DISC = RegisterNamedText("Вставьте диск в устройство");
const std::string& CAPTION_DVD_OPEN_DISC = RegisterNamedText("Открыть созданный DVD");
const std::string& CAPTION_DVD_OPEN_PATHS = RegisterNamedText("Открыть созданные DVD папки");
const std::string& CAPTION_DVD_OPEN_ISO = RegisterNamedText("Открыть папку с созданным ISO образом");
const std::string& CAPTION_STOPED = RegisterNamedText("Остановка...");
const std::string& CAPTION_ITEM_AVI_1 = RegisterNamedText("Видео AVI (XviD)");
const std::string& CAPTION_ITEM_AVI_2 = RegisterNamedText("Видео AVI (DivX)");
const std::string& CAPTION_ITEM_AVI_3 = RegisterNamedText("Видео AVI (H.264)");
const std::string& CAPTION_ITEM_USER = RegisterNamedText("Пользовательские настройки");
const std::string& CAPTION_ELAPS_TIME = RegisterNamedText("Прошло времени:");
const std::string& CAPTION_AVI_FILTER = RegisterNamedText("Видео AVI (*.avi)");
const std::string& CAPTION_MP4_FILTER = RegisterNamedText("Видео MP4 (*.mp4)");
const std::string& CAPTION_ITEM_HD_1 = RegisterNamedText("Full HD (1920x1080)");
const std::string& CAPTION_ITEM_HD_2 = RegisterNamedText("HD Ready (1280x720)");
const std::string& CAPTION_ITEM_HD_3 = RegisterNamedText("HD (1080x720)");
const std::string& CAPTION_ITEM_YT_1 = RegisterNamedText("YouTube - быстрая загрузка (320x240)");
const std::string& CAPTION_ITEM_YT_2 = RegisterNamedText("YouTube - стандартное качество (640x480)");
const std::string& CAPTION_ITEM_YT_3 = RegisterNamedText("YouTube - высокое качество (1280x720)");
const std::string& CAPTION_ITEM_APPLE_1 = RegisterNamedText("iPod (320x240)");
const std::string& CAPTION_ITEM_APPLE_2 = RegisterNamedText("iPhone, iPod touch (480x320)");
const std::string& CAPTION_ITEM_APPLE_3 = RegisterNamedText("iPhone 4 (960x640)");
const std::string& CAPTION_ITEM_APPLE_4 = RegisterNamedText("iPad (1280x720)");
const std::string& CAPTION_ITEM_PHONE_1 = RegisterNamedText("MPEG4 - небольшой экран (176x144)");
const std::string& CAPTION_ITEM_PHONE_2 = RegisterNamedText("MPEG4 - стандартный экран (320x240)");
const std::string& CAPTION_ITEM_PHONE_3 = RegisterNamedText("H.264 - стандартный экран (320x240)");
const std::string& CAPTION_ITEM_PHONE_4 = RegisterNamedText("MPEG4 - широкий экран (640x360)");
const std::string& CAPTION_ITEM_DVD_1 = RegisterNamedText("DVD PAL (Европа, Россия)");
const std::string& CAPTION_ITEM_DVD_2 = RegisterNamedText("DVD NTSC (США, Япония)");
const std::string& CAPTION_MY_TEMP_DVD = RegisterNamedText("Мой Шаблон DVD");
const std::string& CAPTION_FILTER_ISO = RegisterNamedText("Образ диска ISO (*.iso)");
const std::string& CAPTION_EXIF_COMMENT_DEF = RegisterNamedText("Комментарий Exif");
const std::string& CAPTION_EXIF_DESCRIP_DEF = RegisterNamedText("Описание Exif");
const std::string& CAPTION_ITEM_PHONE_5 = RegisterNamedText("3GP - простые телефоны (128x96)");
const std::string& CAPTION_ITEM_PHONE_6 = RegisterNamedText("3GP - небольшой экран (176x144)");
const std::string& CAPTION_ITEM_PHONE_7 = RegisterNamedText("3GP - стандартный экран (352x288)");
const std::string& CAPTION_3GP_FILTER = RegisterNamedText("Видео 3GP (*.3gp)");
const std::string& CAPTION_MEMO_3GP_128 =
    RegisterNamedText("Видео 3GP размером 128x96 точек для простых мобильных телефонов.");
const std::string& CAPTION_MEMO_3GP_176 =
    RegisterNamedText("Видео 3GP размером 176x144 точек для мобильных телефонов.");
const std::string& CAPTION_MEMO_3GP_352 =
    RegisterNamedText("Видео 3GP размером 352x288 точек для мобильных телефонов.");
const std::string& CAPTION_ALL_FILTER = RegisterNamedText("Все файлы (*.*)");
const std::string& CAPTION_EXE_FILTER = RegisterNamedText("Исполняемый файл (*.exe)");
const std::string& CAPTION_SCR_FILTER = RegisterNamedText("Экранная заставка (*.scr)");
const std::string& CAPTION_IMG_FILTER = RegisterNamedText(
    "Все изображения и фото "
    "(*.jpg;*.jpeg;*.tif;*.gif;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;*.tga;*.pxm;*.wbmp;*.jp2;*."
    "j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all)");
const std::string& CAPTION_MUS_FILTER = RegisterNamedText("Музыкальные файлы (*.mp3;*.wma;*.wav;*.wave)");
const std::string& CAPTION_IMG_2_FILTER = RegisterNamedText("Изображения (*.jpg;*.jpeg;*.gif;*.png;*.bmp)");
const std::string& CAPTION_ICO_FILTER = RegisterNamedText("Иконки (*.ico)");
const std::string& CAPTION_INFO_1 =
    RegisterNamedText("Данная экранная заставка создана с помощью программы Lumetra.");
const std::string& CAPTION_ITEM_VIMEO_1 = RegisterNamedText("Vimeo - стандартное качество (640x480)");
const std::string& CAPTION_ITEM_VIMEO_2 = RegisterNamedText("Vimeo - широкий экран (854x480)");
const std::string& CAPTION_ITEM_VIMEO_3 = RegisterNamedText("Vimeo - высокое качество (1280x720)");
const std::string& CAPTION_VIDEO_KONTAKT = RegisterNamedText("Видео для ВКонтакте");
const std::string& CAPTION_VIDEO_VIMEO = RegisterNamedText("Видео для Vimeo");
const std::string& CAPTION_MEMO_YOU_VIMEO_1 =
    RegisterNamedText("Видео размером 640x480 точек для Vimeo. Стандартное качество.");
const std::string& CAPTION_MEMO_YOU_VIMEO_2 =
    RegisterNamedText("Видео размером 854x480 точек для Vimeo. Соотношение сторон 16:9.");
const std::string& CAPTION_MEMO_YOU_VIMEO_3 =
    RegisterNamedText("Видео размером 1280x720 точек для Vimeo. Высокое качество (HD).");

// Section "PasswordForm"
const std::string& PasswordForm_Caption = RegisterNamedText("Запрос пароля");
const std::string& PasswordForm_Label1_Caption = RegisterNamedText("Введите пароль:");

// Section "AboutForm"
const std::string& AboutForm_Caption = RegisterNamedText("О программе...");
const std::string& AboutForm_Label8_Caption = RegisterNamedText("Сайт программы");
const std::string& AboutForm_Label9_Caption = RegisterNamedText("Техническая поддержка");
const std::string& AboutForm_Label4_Caption = RegisterNamedText(
    "Lumetra - программа для создания слайд-шоу из Ваших фотографий. Добавьте снимки, выберите эффекты "
    "переходов, оформление и музыку, а затем сохраните слайд-шоу как программу для просмотра, экранную "
    "заставку, видео или DVD.");

// Section "VERSION235"
const std::string& CAPTION_EXCEPTION_1 = RegisterNamedText(
    "В процессе работы программы обнаружена ошибка. Просьба сообщить о ней в службу поддержки.");
const std::string& CAPTION_EXCEPTION_2 = RegisterNamedText("Пожалуйста, скопируйте и отправьте сообщение:");
const std::string& CAPTION_TIME_LEFT = RegisterNamedText("Осталось времени:");

// Section "Messages"
const std::string& MSG_NOT_OPEN_MUSIC = RegisterNamedText("Невозможно открыть музыкальный файл!");
const std::string& MSG_ICON_NOT_FOUND = RegisterNamedText("Указанную иконку не удается открыть!");
const std::string& MSG_CLEAR_MUSIC = RegisterNamedText("Очистить список музыки?");
const std::string& MSG_MUSIC_SYNC_TEXT_1 = RegisterNamedText(
    "Данная функция позволяет синхронизировать Ваше слайд-шоу с музыкой. В результате длительность каждого "
    "слайда будет выставлена в соответствии с продолжительностью музыки.");
const std::string& MSG_MUSIC_SYNC_TEXT_2 = RegisterNamedText("Продолжить?");
const std::string& MSG_PATH_NOT_FOUND = RegisterNamedText("Указанная папка не найдена.");
const std::string& MSG_PROJECT_CHANGE = RegisterNamedText("Файл проекта был изменен. Сохранить его?");
const std::string& MSG_DEL_ALL_SLIDES = RegisterNamedText("Вы уверены, что хотите удалить все слайды?");
const std::string& MSG_APPLY_THEME = RegisterNamedText(
    "Данная тема оформления поддерживает не все эффекты перехода, при применении они будут заменены. "
    "Продолжить?");
const std::string& MSG_DELETE_TEMPLATE_1 =
    RegisterNamedText("Вы действительно хотите удалить данный шаблон из коллекции?");
const std::string& MSG_DELETE_TEMPLATE_2 = RegisterNamedText(
    "После удаления, данный шаблон не будет корректно отображаться в ранее сохраненных проектах.");
const std::string& MSG_NOT_FOUND_QPZEXE =
    RegisterNamedText("Не найден файл для создания видео! Требуется переустановка программы!");
const std::string& MSG_SAVE_PROJECT =
    RegisterNamedText("Проект необходимо сохранить перед созданием видео. Сохранить его сейчас?");
// The built-in text holds a CR LF line break, and the escaped quote and backslash stand for single
// characters in the list it shows.
const std::string& MSG_FILE_INVALIDE_CHAR =
    RegisterNamedText("Имя не может содержать следующие знаки:\r\n\" * / : < > ? \\ |");
const std::string& MSG_TEMP_REPLACE =
    RegisterNamedText("Шаблон с таким именем уже существует, заменить его?");
const std::string& MSG_TEMP_DEFAULT =
    RegisterNamedText("Данный шаблон используется программой, введите другое имя шаблона.");
const std::string& MSG_EDIT_AUTOTEXT_1 =
    RegisterNamedText("Выделенный текст является авто-текстом, преобразовать его в обычный?");
const std::string& MSG_EDIT_AUTOTEXT_2 =
    RegisterNamedText("(Редактирование авто-текста: Меню > Проект > Авто-текст)");
const std::string& MSG_DEL_IMG_SLIDE =
    RegisterNamedText("Вы действительно хотите удалить изображение из данного слайда?");
const std::string& MSG_SLIDE_CHANGE = RegisterNamedText("Сохранить изменения?");
const std::string& MSG_TEXTURE_NO_LOAD = RegisterNamedText("Невозможно открыть файл изображения текстуры!");
const std::string& MSG_TEMP_SAVE = RegisterNamedText("Шаблон успешно сохранен.");
const std::string& MSG_TEMP_NO_LOAD2 =
    RegisterNamedText("Не удалось загрузить пустой шаблон, создание невозможно.");
const std::string& MSG_NOT_ALL_FILES = RegisterNamedText("Некоторые файлы проекта не были найдены.");
const std::string& MSG_DVD_NOT_ADD = RegisterNamedText("Невозможно сохранить. Файл проекта пуст.");
const std::string& MSG_DVD_COMPLETE = RegisterNamedText("Создание DVD завершено.");
const std::string& MSG_DVD_ERROR = RegisterNamedText("Ошибка при создании DVD.");
const std::string& MSG_DVD_NOT_REC =
    RegisterNamedText("Запись DVD невозможна, пожалуйста вставьте другой диск.");
const std::string& MSG_UPDATE_ICON = RegisterNamedText("Невозможно сменить иконку.");
const std::string& MSG_NOT_SAVE_FILE = RegisterNamedText("Невозможно сохранить в указанный файл.");
const std::string& MSG_NOT_REPLACE_FILE = RegisterNamedText("Невозможно заменить указанный файл.");
const std::string& MSG_ERROR_READ = RegisterNamedText("Ошибка при чтении файла.");
const std::string& MSG_BAD_SETTINGS_1 = RegisterNamedText("Неверные параметры видеокодека.");
const std::string& MSG_BAD_SETTINGS_2 = RegisterNamedText("Неверные параметры битрейта видео-потока.");
const std::string& MSG_BAD_SETTINGS_3 = RegisterNamedText("Неверные параметры битрейта аудио-потока.");
const std::string& MSG_BAD_SETTINGS_4 = RegisterNamedText("Неверная ширина кадра.");
const std::string& MSG_BAD_SETTINGS_5 = RegisterNamedText("Неверная высота кадра.");
const std::string& MSG_STOP_VIDEO = RegisterNamedText("Прервать создание видео?");
const std::string& MSG_NONE_DEVICES =
    RegisterNamedText("На Вашем компьютере не найдено устройств для записи на DVD");
const std::string& MSG_TEMP_ADD = RegisterNamedText("Шаблон меню DVD успешно добавлен в коллекцию.");
const std::string& MSG_TEMP_DVD_DEL = RegisterNamedText("Шаблон меню успешно удален.");
const std::string& MSG_TEMP_DVD_NOT_DEL = RegisterNamedText("Выделенный шаблон нельзя удалить.");
const std::string& MSG_VID_CONVERT_FINAL = RegisterNamedText("Создание видео успешно завершено.");
const std::string& MSG_DVD_OCX_NONE =
    RegisterNamedText("Не удалось загрузить модуль ActivX, создание DVD к сожалению невозможно.");
const std::string& MSG_DVD_NOT_INIT = RegisterNamedText("Запись на диск невозможна.");

// Section "VERSION245"
const std::string& MSG_OUT_OF_RESOURCES =
    RegisterNamedText("Конвертирование было остановлено. Недостаточно ресурсов для создания видео.");

// Section "VERSION255"
const std::string& MSG_DVD_NOT_FOUND =
    RegisterNamedText("Не удалось открыть DVD, возможно диск был извлечен.");

// Section "Messages"
const std::string& MSG_NOT_CREATE_TEMPLATE_FOLDER = RegisterNamedText("Не удается создать папку шаблона!");
const std::string& MSG_DVD_STOPPED = RegisterNamedText("Создание DVD прервано.");
const std::string& MSG_FILE_REPLACE = RegisterNamedText("Такой файл уже существует. Заменить его?");
const std::string& MSG_VIDEO_STOPPED = RegisterNamedText("Создание видео прервано. Файл не создан.");
const std::string& MSG_VIDEO_STREAM_ERROR = RegisterNamedText("Ошибка создания видео потока!");
const std::string& MSG_VIDEO_NO_SLIDE = RegisterNamedText(
    "Видео не создано: в проекте нет слайда для показа (нет слайдов, или время всех слайдов не больше "
    "нуля).");
const std::string& MSG_ERROR_PASSWORD = RegisterNamedText("Неверный пароль!");
const std::string& MSG_AUDIO_NOT_FOUND = RegisterNamedText("Не найден компонент для воспроизведения аудио.");
const std::string& MSG_NOT_ALL_FILES_MORE = RegisterNamedText("Других ненайденных файлов:");

// The photo browser's trash question and properties window.
const std::string& CAPTION_PROPERTIES = RegisterNamedText("Свойства");
const std::string& CAPTION_PROP_NAME = RegisterNamedText("Имя:");
const std::string& CAPTION_PROP_FOLDER = RegisterNamedText("Папка:");
const std::string& CAPTION_PROP_SIZE = RegisterNamedText("Размер:");
const std::string& CAPTION_PROP_BYTES = RegisterNamedText("байт");
const std::string& CAPTION_PROP_DIMENSIONS = RegisterNamedText("Размеры:");
const std::string& CAPTION_PROP_TAKEN = RegisterNamedText("Дата съемки:");
const std::string& CAPTION_PROP_MODIFIED = RegisterNamedText("Изменен:");
const std::string& MSG_MOVE_TO_TRASH = RegisterNamedText("Переместить в корзину?");
const std::string& MSG_TRASH_UNAVAILABLE = RegisterNamedText("Корзина недоступна, ничего не удалено.");

// Section "SHELL": the special places above the editor's folder tree.
const std::string& SHELL_DESKTOP = RegisterNamedText("Рабочий стол");
const std::string& SHELL_HOME = RegisterNamedText("Домашняя папка");

// ---- Web addresses (built-in: the Russian site).

std::string URL_UPDATES = "https://www.lumetra.example/updates.txt";
// The address globals start with these built-in values; SetWebAddresses overwrites all of them
// whenever a language loads or the hosts change.
std::string URL_MAIN = "https://www.lumetra.example/";
std::string URL_SUPPORT = "https://www.lumetra.example/support.php";
std::string URL_SAMPLES = "https://www.lumetra.example/samples.php";
std::string URL_CODECS = "https://www.lumetra.example/codecs.php";
std::string URL_HELP = "https://www.lumetra.example/help.php";
std::string URL_DVD_FOLDERS = "https://www.lumetra.example/dvd-folders.php";
std::string URL_DVD_ISO = "https://www.lumetra.example/dvd-iso.php";
std::string URL_DOWNLOAD = "https://www.lumetra.example/download.php";

// Four user folder paths, empty until InitSharedFolderPaths fills them; LoadLanguage tests the
// SHARED_VIDEO entry for emptiness to tell whether that has happened yet.
std::array<std::string, 4> SharedFolderPaths;

// ---- The table of named texts. A text added above must be added here too (a test checks
// that every text the header declares is listed).

const std::vector<TNamedText>& NamedTexts() {
  // Built once, on the first call. Its row order differs from the order of the definitions above,
  // which is why IndexOfKey matches rows to store positions by address and not by row number.
  // Section is where ReadLangString looks for Key; the form entries use dotted keys while their
  // globals use underscores. A global left out of this table cannot be found by key and is never
  // read from a language file, so it keeps its built-in text.
  static const std::vector<TNamedText> table = {
      {"SHELL", "SHELL_VIDEO", &SHELL_VIDEO},
      {"SHELL", "SHELL_DOC", &SHELL_DOC},
      {"SHELL", "SHELL_IMAGES", &SHELL_IMAGES},
      {"SHELL", "SHELL_MUSIC", &SHELL_MUSIC},
      {"Captions", "CAPTION_CLOSE", &CAPTION_CLOSE},
      {"Captions", "CAPTION_DURATION_MUSIC", &CAPTION_DURATION_MUSIC},
      {"Captions", "CAPTION_DURATION_SHOW", &CAPTION_DURATION_SHOW},
      {"Captions", "CAPTION_DEFAULT_ICON", &CAPTION_DEFAULT_ICON},
      {"Captions", "CAPTION_SLIDE_NUM", &CAPTION_SLIDE_NUM},
      {"Captions", "CAPTION_HIDE_AUTOTEXT", &CAPTION_HIDE_AUTOTEXT},
      {"Captions", "CAPTION_SHOW_AUTOTEXT", &CAPTION_SHOW_AUTOTEXT},
      {"Captions", "CAPTION_AUTOTEXT_TEMPLATE", &CAPTION_AUTOTEXT_TEMPLATE},
      {"Captions", "CAPTION_SCREEN_PROPORTION", &CAPTION_SCREEN_PROPORTION},
      {"Captions", "CAPTION_MUSIC_FILE", &CAPTION_MUSIC_FILE},
      {"Captions", "CAPTION_DURATION", &CAPTION_DURATION},
      {"Captions", "CAPTION_STATUS_SLIDE", &CAPTION_STATUS_SLIDE},
      {"Captions", "CAPTION_COUNT_NULL", &CAPTION_COUNT_NULL},
      {"Captions", "CAPTION_DELAY_EFFECT", &CAPTION_DELAY_EFFECT},
      {"Captions", "CAPTION_DELAY_SLIDE", &CAPTION_DELAY_SLIDE},
      {"Captions", "CAPTION_EDIT_EFFECT", &CAPTION_EDIT_EFFECT},
      {"Captions", "CAPTION_EDIT_SLIDE", &CAPTION_EDIT_SLIDE},
      {"Captions", "CAPTION_MAIN", &CAPTION_MAIN},
      {"Captions", "CAPTION_SCREENS", &CAPTION_SCREENS},
      {"Captions", "CAPTION_THEME_GROUP_CLASSIC", &CAPTION_THEME_GROUP_CLASSIC},
      {"Captions", "CAPTION_THEME_GROUP_FILM", &CAPTION_THEME_GROUP_FILM},
      {"Captions", "CAPTION_THEME_GROUP_SOFT", &CAPTION_THEME_GROUP_SOFT},
      {"Captions", "CAPTION_FIT_TEXT", &CAPTION_FIT_TEXT},
      {"Captions", "CAPTION_BUTTON_FIT", &CAPTION_BUTTON_FIT},
      {"Captions", "CAPTION_TEMP_MY", &CAPTION_TEMP_MY},
      {"Captions", "CAPTION_TEXT_DEF", &CAPTION_TEXT_DEF},
      {"Captions", "CAPTION_EDIT_TEMP", &CAPTION_EDIT_TEMP},
      {"Captions", "CAPTION_SET_THEMES", &CAPTION_SET_THEMES},
      {"Captions", "CAPTION_SIZE", &CAPTION_SIZE},
      {"Captions", "CAPTION_QUALITY", &CAPTION_QUALITY},
      {"Captions", "CAPTION_NO_DVD_QUALITY", &CAPTION_NO_DVD_QUALITY},
      {"Captions", "CAPTION_FAVORITES_NAME", &CAPTION_FAVORITES_NAME},
      {"Captions", "CAPTION_FAVORITES_PATH", &CAPTION_FAVORITES_PATH},
      {"Captions", "CAPTION_NOMENU", &CAPTION_NOMENU},
      {"Captions", "CAPTION_DEF_PROJECT_NAME", &CAPTION_DEF_PROJECT_NAME},
      {"Captions", "CAPTION_MEMO_XVID_1", &CAPTION_MEMO_XVID_1},
      {"Captions", "CAPTION_MEMO_XVID_2", &CAPTION_MEMO_XVID_2},
      {"Captions", "CAPTION_MEMO_DIVX_1", &CAPTION_MEMO_DIVX_1},
      {"Captions", "CAPTION_MEMO_DIVX_2", &CAPTION_MEMO_DIVX_2},
      {"Captions", "CAPTION_MEMO_X264_1", &CAPTION_MEMO_X264_1},
      {"Captions", "CAPTION_MEMO_X264_2", &CAPTION_MEMO_X264_2},
      {"Captions", "CAPTION_MEMO_HD_1080", &CAPTION_MEMO_HD_1080},
      {"Captions", "CAPTION_MEMO_HD_7201", &CAPTION_MEMO_HD_7201},
      {"Captions", "CAPTION_MEMO_HD_7202", &CAPTION_MEMO_HD_7202},
      {"Captions", "CAPTION_MEMO_YOU_TUBE_1", &CAPTION_MEMO_YOU_TUBE_1},
      {"Captions", "CAPTION_MEMO_YOU_TUBE_2", &CAPTION_MEMO_YOU_TUBE_2},
      {"Captions", "CAPTION_MEMO_YOU_TUBE_3", &CAPTION_MEMO_YOU_TUBE_3},
      {"Captions", "CAPTION_DELETE_BORDERS", &CAPTION_DELETE_BORDERS},
      {"Captions", "CAPTION_MEMO_USER_VIDEO_1", &CAPTION_MEMO_USER_VIDEO_1},
      {"Captions", "CAPTION_MEMO_IPOD", &CAPTION_MEMO_IPOD},
      {"Captions", "CAPTION_MEMO_IPHONE", &CAPTION_MEMO_IPHONE},
      {"Captions", "CAPTION_MEMO_IPHONE_4", &CAPTION_MEMO_IPHONE_4},
      {"Captions", "CAPTION_MEMO_IPAD", &CAPTION_MEMO_IPAD},
      {"Captions", "CAPTION_MEMO_PSP", &CAPTION_MEMO_PSP},
      {"Captions", "CAPTION_MEMO_PHONE_176", &CAPTION_MEMO_PHONE_176},
      {"Captions", "CAPTION_MEMO_PHONE_320", &CAPTION_MEMO_PHONE_320},
      {"Captions", "CAPTION_MEMO_PHONE_320_2", &CAPTION_MEMO_PHONE_320_2},
      {"Captions", "CAPTION_MEMO_PHONE_640", &CAPTION_MEMO_PHONE_640},
      {"Captions", "CAPTION_MEMO_USER_VIDEO_2", &CAPTION_MEMO_USER_VIDEO_2},
      {"Captions", "CAPTION_MEMO_DVD_1", &CAPTION_MEMO_DVD_1},
      {"Captions", "CAPTION_MEMO_DVD_2", &CAPTION_MEMO_DVD_2},
      {"Captions", "CAPTION_MEMO_DVD_3", &CAPTION_MEMO_DVD_3},
      {"Captions", "CAPTION_NEXT", &CAPTION_NEXT},
      {"Captions", "CAPTION_BACK", &CAPTION_BACK},
      {"Captions", "CAPTION_CANCEL", &CAPTION_CANCEL},
      {"Captions", "CAPTION_BUTTON_HELP", &CAPTION_BUTTON_HELP},
      {"Captions", "CAPTION_BUTTON_ALL", &CAPTION_BUTTON_ALL},
      {"Captions", "CAPTION_STOP", &CAPTION_STOP},
      {"Captions", "CAPTION_CONVERT", &CAPTION_CONVERT},
      {"Captions", "CAPTION_WRITEDVD", &CAPTION_WRITEDVD},
      {"Captions", "CAPTION_DVD_NOT_SUPPORT", &CAPTION_DVD_NOT_SUPPORT},
      {"Captions", "CAPTION_DVD_BAD_DISC", &CAPTION_DVD_BAD_DISC},
      {"Captions", "CAPTION_DVD_NONE_DISC", &CAPTION_DVD_NONE_DISC},
      {"Captions", "CAPTION_DVD_OPEN_DISC", &CAPTION_DVD_OPEN_DISC},
      {"Captions", "CAPTION_DVD_OPEN_PATHS", &CAPTION_DVD_OPEN_PATHS},
      {"Captions", "CAPTION_DVD_OPEN_ISO", &CAPTION_DVD_OPEN_ISO},
      {"Captions", "CAPTION_STOPED", &CAPTION_STOPED},
      {"Captions", "CAPTION_ITEM_AVI_1", &CAPTION_ITEM_AVI_1},
      {"Captions", "CAPTION_ITEM_AVI_2", &CAPTION_ITEM_AVI_2},
      {"Captions", "CAPTION_ITEM_AVI_3", &CAPTION_ITEM_AVI_3},
      {"Captions", "CAPTION_ITEM_USER", &CAPTION_ITEM_USER},
      {"Captions", "CAPTION_ELAPS_TIME", &CAPTION_ELAPS_TIME},
      {"Captions", "CAPTION_AVI_FILTER", &CAPTION_AVI_FILTER},
      {"Captions", "CAPTION_MP4_FILTER", &CAPTION_MP4_FILTER},
      {"Captions", "CAPTION_ITEM_HD_1", &CAPTION_ITEM_HD_1},
      {"Captions", "CAPTION_ITEM_HD_2", &CAPTION_ITEM_HD_2},
      {"Captions", "CAPTION_ITEM_HD_3", &CAPTION_ITEM_HD_3},
      {"Captions", "CAPTION_ITEM_YT_1", &CAPTION_ITEM_YT_1},
      {"Captions", "CAPTION_ITEM_YT_2", &CAPTION_ITEM_YT_2},
      {"Captions", "CAPTION_ITEM_YT_3", &CAPTION_ITEM_YT_3},
      {"Captions", "CAPTION_ITEM_APPLE_1", &CAPTION_ITEM_APPLE_1},
      {"Captions", "CAPTION_ITEM_APPLE_2", &CAPTION_ITEM_APPLE_2},
      {"Captions", "CAPTION_ITEM_APPLE_3", &CAPTION_ITEM_APPLE_3},
      {"Captions", "CAPTION_ITEM_APPLE_4", &CAPTION_ITEM_APPLE_4},
      {"Captions", "CAPTION_ITEM_PHONE_1", &CAPTION_ITEM_PHONE_1},
      {"Captions", "CAPTION_ITEM_PHONE_2", &CAPTION_ITEM_PHONE_2},
      {"Captions", "CAPTION_ITEM_PHONE_3", &CAPTION_ITEM_PHONE_3},
      {"Captions", "CAPTION_ITEM_PHONE_4", &CAPTION_ITEM_PHONE_4},
      {"Captions", "CAPTION_ITEM_DVD_1", &CAPTION_ITEM_DVD_1},
      {"Captions", "CAPTION_ITEM_DVD_2", &CAPTION_ITEM_DVD_2},
      {"Captions", "CAPTION_MY_TEMP_DVD", &CAPTION_MY_TEMP_DVD},
      {"Captions", "CAPTION_FILTER_ISO", &CAPTION_FILTER_ISO},
      {"Captions", "CAPTION_EXIF_COMMENT_DEF", &CAPTION_EXIF_COMMENT_DEF},
      {"Captions", "CAPTION_EXIF_DESCRIP_DEF", &CAPTION_EXIF_DESCRIP_DEF},
      {"Captions", "CAPTION_ITEM_PHONE_5", &CAPTION_ITEM_PHONE_5},
      {"Captions", "CAPTION_ITEM_PHONE_6", &CAPTION_ITEM_PHONE_6},
      {"Captions", "CAPTION_ITEM_PHONE_7", &CAPTION_ITEM_PHONE_7},
      {"Captions", "CAPTION_3GP_FILTER", &CAPTION_3GP_FILTER},
      {"Captions", "CAPTION_MEMO_3GP_128", &CAPTION_MEMO_3GP_128},
      {"Captions", "CAPTION_MEMO_3GP_176", &CAPTION_MEMO_3GP_176},
      {"Captions", "CAPTION_MEMO_3GP_352", &CAPTION_MEMO_3GP_352},
      {"Captions", "CAPTION_QPZ_FILTER", &CAPTION_QPZ_FILTER},
      {"Captions", "CAPTION_ALL_FILTER", &CAPTION_ALL_FILTER},
      {"Captions", "CAPTION_EXE_FILTER", &CAPTION_EXE_FILTER},
      {"Captions", "CAPTION_SCR_FILTER", &CAPTION_SCR_FILTER},
      {"Captions", "CAPTION_IMG_FILTER", &CAPTION_IMG_FILTER},
      {"Captions", "CAPTION_MUS_FILTER", &CAPTION_MUS_FILTER},
      {"Captions", "CAPTION_IMG_2_FILTER", &CAPTION_IMG_2_FILTER},
      {"Captions", "CAPTION_ICO_FILTER", &CAPTION_ICO_FILTER},
      {"Captions", "CAPTION_INFO_1", &CAPTION_INFO_1},
      {"Messages", "MSG_LOAD_IN_PROGRESS", &MSG_LOAD_IN_PROGRESS},
      {"Messages", "MSG_CAPTION_TEXT_CUT", &MSG_CAPTION_TEXT_CUT},
      {"Messages", "MSG_SLIDE_OBJECTS_CUT", &MSG_SLIDE_OBJECTS_CUT},
      {"Messages", "MSG_SLIDE_OBJECTS_FULL", &MSG_SLIDE_OBJECTS_FULL},
      {"Messages", "MSG_PROJECT_TOO_LARGE", &MSG_PROJECT_TOO_LARGE},
      {"Messages", "MSG_TEMPLATE_OBJECTS_CUT", &MSG_TEMPLATE_OBJECTS_CUT},
      {"Captions", "CAPTION_LABEL_CAPTION1", &CAPTION_LABEL_CAPTION1},
      {"Captions", "CAPTION_LABEL_CAPTION2", &CAPTION_LABEL_CAPTION2},
      {"Captions", "CAPTION_LABEL_CAPTION3", &CAPTION_LABEL_CAPTION3},
      {"Captions", "CAPTION_LABEL_CAPTION4", &CAPTION_LABEL_CAPTION4},
      {"Captions", "CAPTION_LABEL_CAPTION5", &CAPTION_LABEL_CAPTION5},
      {"Captions", "CAPTION_LABEL_CAPTION6", &CAPTION_LABEL_CAPTION6},
      {"Captions", "CAPTION_LABEL_CAPTION7", &CAPTION_LABEL_CAPTION7},
      {"Captions", "CAPTION_LABEL_CAPTION8", &CAPTION_LABEL_CAPTION8},
      {"Captions", "CAPTION_LABEL_CAPTION9", &CAPTION_LABEL_CAPTION9},
      {"Captions", "CAPTION_LABEL_CAPTION10", &CAPTION_LABEL_CAPTION10},
      {"Captions", "CAPTION_ITEM_VIMEO_1", &CAPTION_ITEM_VIMEO_1},
      {"Captions", "CAPTION_ITEM_VIMEO_2", &CAPTION_ITEM_VIMEO_2},
      {"Captions", "CAPTION_ITEM_VIMEO_3", &CAPTION_ITEM_VIMEO_3},
      {"Captions", "CAPTION_VIDEO_KONTAKT", &CAPTION_VIDEO_KONTAKT},
      {"Captions", "CAPTION_VIDEO_VIMEO", &CAPTION_VIDEO_VIMEO},
      {"Captions", "CAPTION_MEMO_YOU_VIMEO_1", &CAPTION_MEMO_YOU_VIMEO_1},
      {"Captions", "CAPTION_MEMO_YOU_VIMEO_2", &CAPTION_MEMO_YOU_VIMEO_2},
      {"Captions", "CAPTION_MEMO_YOU_VIMEO_3", &CAPTION_MEMO_YOU_VIMEO_3},
      {"PasswordForm", "PasswordForm.Caption", &PasswordForm_Caption},
      {"PasswordForm", "PasswordForm.Label1.Caption", &PasswordForm_Label1_Caption},
      {"AboutForm", "AboutForm.Caption", &AboutForm_Caption},
      {"AboutForm", "AboutForm.Label8.Caption", &AboutForm_Label8_Caption},
      {"AboutForm", "AboutForm.Label9.Caption", &AboutForm_Label9_Caption},
      {"AboutForm", "AboutForm.Label4.Caption", &AboutForm_Label4_Caption},
      {"VERSION235", "CAPTION_EXCEPTION_1", &CAPTION_EXCEPTION_1},
      {"VERSION235", "CAPTION_EXCEPTION_2", &CAPTION_EXCEPTION_2},
      {"VERSION235", "CAPTION_TIME_LEFT", &CAPTION_TIME_LEFT},
      {"Messages", "MSG_NOT_CHECK_UPDATES", &MSG_NOT_CHECK_UPDATES},
      {"Messages", "MSG_NONE_NEW_VERSION", &MSG_NONE_NEW_VERSION},
      {"Messages", "MSG_NOT_OPEN_MUSIC", &MSG_NOT_OPEN_MUSIC},
      {"Messages", "MSG_REPLAY_SHOW", &MSG_REPLAY_SHOW},
      {"Messages", "MSG_ICON_NOT_FOUND", &MSG_ICON_NOT_FOUND},
      {"Messages", "MSG_CLEAR_MUSIC", &MSG_CLEAR_MUSIC},
      {"Messages", "MSG_MUSIC_SYNC_TEXT_1", &MSG_MUSIC_SYNC_TEXT_1},
      {"Messages", "MSG_MUSIC_SYNC_TEXT_2", &MSG_MUSIC_SYNC_TEXT_2},
      {"Messages", "MSG_PATH_NOT_FOUND", &MSG_PATH_NOT_FOUND},
      {"Messages", "MSG_PROJECT_CHANGE", &MSG_PROJECT_CHANGE},
      {"Messages", "MSG_FILE_NOT_FOUND", &MSG_FILE_NOT_FOUND},
      {"Messages", "MSG_DEL_ALL_SLIDES", &MSG_DEL_ALL_SLIDES},
      {"Messages", "MSG_APPLY_THEME", &MSG_APPLY_THEME},
      {"Messages", "MSG_DELETE_TEMPLATE_1", &MSG_DELETE_TEMPLATE_1},
      {"Messages", "MSG_DELETE_TEMPLATE_2", &MSG_DELETE_TEMPLATE_2},
      {"Messages", "MSG_NOT_FOUND_QPZEXE", &MSG_NOT_FOUND_QPZEXE},
      {"Messages", "MSG_SAVE_PROJECT", &MSG_SAVE_PROJECT},
      {"Messages", "MSG_FILE_INVALIDE_CHAR", &MSG_FILE_INVALIDE_CHAR},
      {"Messages", "MSG_TEMP_REPLACE", &MSG_TEMP_REPLACE},
      {"Messages", "MSG_TEMP_DEFAULT", &MSG_TEMP_DEFAULT},
      {"Messages", "MSG_EDIT_AUTOTEXT_1", &MSG_EDIT_AUTOTEXT_1},
      {"Messages", "MSG_EDIT_AUTOTEXT_2", &MSG_EDIT_AUTOTEXT_2},
      {"Messages", "MSG_DEL_IMG_SLIDE", &MSG_DEL_IMG_SLIDE},
      {"Messages", "MSG_SLIDE_CHANGE", &MSG_SLIDE_CHANGE},
      {"Messages", "MSG_TEXTURE_NO_LOAD", &MSG_TEXTURE_NO_LOAD},
      {"Messages", "MSG_TEMP_SAVE", &MSG_TEMP_SAVE},
      {"Messages", "MSG_TEMP_NO_LOAD1", &MSG_TEMP_NO_LOAD1},
      {"Messages", "MSG_TEMP_NO_LOAD2", &MSG_TEMP_NO_LOAD2},
      {"Messages", "MSG_NOT_ALL_FILES", &MSG_NOT_ALL_FILES},
      {"Messages", "MSG_DVD_NOT_ADD", &MSG_DVD_NOT_ADD},
      {"Messages", "MSG_DVD_COMPLETE", &MSG_DVD_COMPLETE},
      {"Messages", "MSG_DVD_ERROR", &MSG_DVD_ERROR},
      {"Messages", "MSG_DVD_NOT_REC", &MSG_DVD_NOT_REC},
      {"Messages", "MSG_NOT_CREATE_TEMP", &MSG_NOT_CREATE_TEMP},
      {"Messages", "MSG_NOT_FIND_APP_DATA", &MSG_NOT_FIND_APP_DATA},
      {"Messages", "MSG_NOT_READ_TEMP", &MSG_NOT_READ_TEMP},
      {"Messages", "MSG_NOT_FILE_TEMP", &MSG_NOT_FILE_TEMP},
      {"Messages", "MSG_NOT_THUMB_TEMP", &MSG_NOT_THUMB_TEMP},
      {"Messages", "MSG_UPDATE_ICON", &MSG_UPDATE_ICON},
      {"Messages", "MSG_NOT_SAVE_FILE", &MSG_NOT_SAVE_FILE},
      {"Messages", "MSG_NOT_REPLACE_FILE", &MSG_NOT_REPLACE_FILE},
      {"Messages", "MSG_ERROR_READ", &MSG_ERROR_READ},
      {"Messages", "MSG_ERROR_WRITE", &MSG_ERROR_WRITE},
      {"Messages", "MSG_NOT_ROTATE_IMAGE", &MSG_NOT_ROTATE_IMAGE},
      {"Messages", "MSG_FILE_CHANGED_WHILE_TURNED", &MSG_FILE_CHANGED_WHILE_TURNED},
      {"Messages", "MSG_NOT_ROTATE_FORMAT", &MSG_NOT_ROTATE_FORMAT},
      {"Messages", "MSG_NOT_ROTATE_FRAMES", &MSG_NOT_ROTATE_FRAMES},
      {"Messages", "MSG_NOT_ROTATE_DEPTH", &MSG_NOT_ROTATE_DEPTH},
      {"Messages", "MSG_NOT_ROTATE_INKS", &MSG_NOT_ROTATE_INKS},
      {"Messages", "MSG_NOT_ROTATE_LAYERS", &MSG_NOT_ROTATE_LAYERS},
      {"Messages", "MSG_NOT_ROTATE_DRAWING", &MSG_NOT_ROTATE_DRAWING},
      {"Messages", "MSG_NOT_ROTATE_CAMERA_DATA", &MSG_NOT_ROTATE_CAMERA_DATA},
      {"Messages", "MSG_NOT_ROTATE_TAG", &MSG_NOT_ROTATE_TAG},
      {"Messages", "MSG_NOT_ROTATE_DAMAGED", &MSG_NOT_ROTATE_DAMAGED},
      {"Messages", "MSG_NOT_ROTATE_MISSING", &MSG_NOT_ROTATE_MISSING},
      {"Messages", "MSG_NOT_ROTATE_NOT_READABLE", &MSG_NOT_ROTATE_NOT_READABLE},
      {"Messages", "MSG_NOT_ROTATE_READ_ONLY", &MSG_NOT_ROTATE_READ_ONLY},
      {"Messages", "MSG_NOT_ROTATE_NO_REPLACE", &MSG_NOT_ROTATE_NO_REPLACE},
      {"Messages", "MSG_NOT_ROTATE_READ_ONLY_DISK", &MSG_NOT_ROTATE_READ_ONLY_DISK},
      {"Messages", "MSG_NOT_ROTATE_DISK_FULL", &MSG_NOT_ROTATE_DISK_FULL},
      {"Messages", "MSG_NOT_ROTATE_FAILED", &MSG_NOT_ROTATE_FAILED},
      {"Messages", "MSG_NOT_FOUND_IMAGE_1", &MSG_NOT_FOUND_IMAGE_1},
      {"Messages", "MSG_NOT_FOUND_IMAGE_2", &MSG_NOT_FOUND_IMAGE_2},
      {"Messages", "MSG_NOT_FOUND_IMAGE_3", &MSG_NOT_FOUND_IMAGE_3},
      {"Messages", "MSG_NOT_FOUND_IMAGE_4", &MSG_NOT_FOUND_IMAGE_4},
      {"Messages", "MSG_BAD_PROJECT_FORMAT", &MSG_BAD_PROJECT_FORMAT},
      {"Messages", "MSG_NOT_LOAD_THEME", &MSG_NOT_LOAD_THEME},
      {"Messages", "MSG_ABORT_LOAD_PROJECT", &MSG_ABORT_LOAD_PROJECT},
      {"Messages", "MSG_BAD_SETTINGS_1", &MSG_BAD_SETTINGS_1},
      {"Messages", "MSG_BAD_SETTINGS_2", &MSG_BAD_SETTINGS_2},
      {"Messages", "MSG_BAD_SETTINGS_3", &MSG_BAD_SETTINGS_3},
      {"Messages", "MSG_BAD_SETTINGS_4", &MSG_BAD_SETTINGS_4},
      {"Messages", "MSG_BAD_SETTINGS_5", &MSG_BAD_SETTINGS_5},
      {"Messages", "MSG_STOP_VIDEO", &MSG_STOP_VIDEO},
      {"Messages", "MSG_NONE_DEVICES", &MSG_NONE_DEVICES},
      {"Messages", "MSG_TEMP_ADD", &MSG_TEMP_ADD},
      {"Messages", "MSG_TEMP_DVD_DEL", &MSG_TEMP_DVD_DEL},
      {"Messages", "MSG_TEMP_DVD_NOT_DEL", &MSG_TEMP_DVD_NOT_DEL},
      {"Messages", "MSG_VID_CONVERT_FINAL", &MSG_VID_CONVERT_FINAL},
      {"Messages", "MSG_DVD_OCX_NONE", &MSG_DVD_OCX_NONE},
      {"Messages", "MSG_DVD_NOT_INIT", &MSG_DVD_NOT_INIT},
      {"Messages", "MSG_NOT_WRITE_FAVORITES", &MSG_NOT_WRITE_FAVORITES},
      {"Messages", "MSG_NOT_READ_FAVORITES", &MSG_NOT_READ_FAVORITES},
      {"Messages", "MSG_NOT_READ_SETTINGS", &MSG_NOT_READ_SETTINGS},
      {"Messages", "MSG_NO_DISPLAY", &MSG_NO_DISPLAY},
      {"Messages", "MSG_NO_ANSWER", &MSG_NO_ANSWER},
      {"Messages", "MSG_NO_PLATFORM", &MSG_NO_PLATFORM},
      {"Messages", "MSG_MUSIC_NOT_REGULAR", &MSG_MUSIC_NOT_REGULAR},
      {"Messages", "MSG_NO_PROGRAM_OPENS", &MSG_NO_PROGRAM_OPENS},
      {"Messages", "MSG_MUSIC_NOT_IN_VIDEO", &MSG_MUSIC_NOT_IN_VIDEO},
      {"Messages", "MSG_MUSIC_NOT_IN_SHOW", &MSG_MUSIC_NOT_IN_SHOW},
      {"Messages", "MSG_SHOW_NOT_STARTED", &MSG_SHOW_NOT_STARTED},
      {"Messages", "MSG_NO_LONGER_THERE", &MSG_NO_LONGER_THERE},
      {"Messages", "MSG_ACCESS_DENIED", &MSG_ACCESS_DENIED},
      {"Messages", "MSG_OPENER_ENDED_ABNORMALLY", &MSG_OPENER_ENDED_ABNORMALLY},
      {"Messages", "MSG_CONVERTER_NOT_STARTED", &MSG_CONVERTER_NOT_STARTED},
      {"Messages", "MSG_EXIT_STATUS", &MSG_EXIT_STATUS},
      {"Messages", "MSG_ENDED_BY_SIGNAL", &MSG_ENDED_BY_SIGNAL},
      {"Messages", "MSG_NOT_FOUND_IMAGE_DENIED", &MSG_NOT_FOUND_IMAGE_DENIED},
      {"VERSION245", "MSG_OUT_OF_RESOURCES", &MSG_OUT_OF_RESOURCES},
      {"VERSION255", "MSG_DVD_NOT_FOUND", &MSG_DVD_NOT_FOUND},
      {"Messages", "MSG_NOT_CREATE_TEMPLATE_FOLDER", &MSG_NOT_CREATE_TEMPLATE_FOLDER},
      {"Messages", "MSG_DVD_STOPPED", &MSG_DVD_STOPPED},
      {"Messages", "MSG_FILE_REPLACE", &MSG_FILE_REPLACE},
      {"Messages", "MSG_VIDEO_STOPPED", &MSG_VIDEO_STOPPED},
      {"Messages", "MSG_VIDEO_STREAM_ERROR", &MSG_VIDEO_STREAM_ERROR},
      {"Messages", "MSG_VIDEO_NO_SLIDE", &MSG_VIDEO_NO_SLIDE},
      {"Messages", "MSG_ERROR_PASSWORD", &MSG_ERROR_PASSWORD},
      {"Messages", "MSG_AUDIO_NOT_FOUND", &MSG_AUDIO_NOT_FOUND},
      {"Messages", "MSG_NOT_ALL_FILES_MORE", &MSG_NOT_ALL_FILES_MORE},
      {"Captions", "CAPTION_PROPERTIES", &CAPTION_PROPERTIES},
      {"Captions", "CAPTION_PROP_NAME", &CAPTION_PROP_NAME},
      {"Captions", "CAPTION_PROP_FOLDER", &CAPTION_PROP_FOLDER},
      {"Captions", "CAPTION_PROP_SIZE", &CAPTION_PROP_SIZE},
      {"Captions", "CAPTION_PROP_BYTES", &CAPTION_PROP_BYTES},
      {"Captions", "CAPTION_PROP_DIMENSIONS", &CAPTION_PROP_DIMENSIONS},
      {"Captions", "CAPTION_PROP_TAKEN", &CAPTION_PROP_TAKEN},
      {"Captions", "CAPTION_PROP_MODIFIED", &CAPTION_PROP_MODIFIED},
      {"Messages", "MSG_MOVE_TO_TRASH", &MSG_MOVE_TO_TRASH},
      {"Messages", "MSG_TRASH_UNAVAILABLE", &MSG_TRASH_UNAVAILABLE},
      {"SHELL", "SHELL_DESKTOP", &SHELL_DESKTOP},
      {"SHELL", "SHELL_HOME", &SHELL_HOME},
  };
  // Each row's Value points into the store in force, so *Value reads the current text, and right
  // after ResetNamedTexts the built-in one.
  return table;
}

namespace {

// Language number last passed to LoadLanguage; before any load it is the Russian number, the
// language of the built-in texts. SiteVariantOf reads it whenever the web addresses are rebuilt.
int g_loadedLanguage = LANG_RUSSIAN;
// Optional extra step run after InitTextFields at the end of each LoadLanguageStrings; empty until
// SetInitTextFieldsHook sets it, and an empty one is skipped.
std::function<void()> g_initTextFields;
// Hosts the web addresses are built from; replaced only through SetSiteHosts.
TSiteHosts g_siteHosts;

// One row of kLocaleIds: a lower-case language code and the id PrimaryLangIdOfLocaleName returns
// for it.
struct TLocaleId {
  const char* Code;
  int Id;
};
// ISO 639-1 codes to Windows primary language identifiers.
constexpr TLocaleId kLocaleIds[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"nn", 0x14},
    {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A},
    {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"ur", 0x20},
    {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
    {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D}, {"mk", 0x2F}, {"af", 0x36},
    {"ka", 0x37}, {"hi", 0x39}, {"ms", 0x3E}, {"kk", 0x3F}, {"gl", 0x56},
};

bool IsWebAddress(const std::string& s) {
  return (s.rfind("https://", 0) == 0 && s.size() > 8) || (s.rfind("http://", 0) == 0 && s.size() > 7);
}

// Adds a trailing slash when missing, so page names can be appended directly. s.back() needs a
// non-empty string; its only caller passes values IsWebAddress accepted, which always have more
// than seven characters.
std::string WithSlash(std::string s) {
  if (s.back() != '/') s += '/';
  return s;
}

}  // namespace

// Maps a key to its text's position in values_, or -1 for a key the table lacks. Since
// RegisterNamedText appends to both stores in step, the positions found in the store in force hold
// for the built-in store too, so one index serves every object.
int TLocalizedTexts::IndexOfKey(std::string_view key) {
  // The named texts' keys and their positions, found once by the address of each text.
  static const std::vector<std::pair<std::string_view, int>> index = [] {
    std::vector<std::pair<std::string_view, int>> v;
    const std::deque<std::string>& values = LocalizedTexts().values_;
    // For each table row, scans the store in force for the element whose address equals the row's
    // Value; this quadratic pass runs only once. Because the index is built on the first call,
    // that call has to come after every text above is registered, or the later ones would never be
    // found.
    for (const TNamedText& t : NamedTexts())
      for (std::size_t i = 0; i < values.size(); ++i)
        if (&values[i] == t.Value) v.emplace_back(t.Key, static_cast<int>(i));
    return v;
  }();
  // Linear scan over the index; keys compare as exact, case-sensitive strings, so "caption_close"
  // does not find CAPTION_CLOSE.
  for (const auto& [k, i] : index)
    if (k == key) return i;
  return -1;
}

const std::string& TLocalizedTexts::Text(std::string_view key) const {
  // Function-local static, so the reference returned for an unknown key stays valid after the
  // call.
  static const std::string none;
  const std::string* text = Find(key);
  return text ? *text : none;
}

const std::string* TLocalizedTexts::Find(std::string_view key) const {
  // A negative index or one past this object's values both give null, so an object holding fewer
  // values than the stores never hands out a pointer past its end.
  const int i = IndexOfKey(key);
  return i < 0 || static_cast<std::size_t>(i) >= values_.size() ? nullptr
                                                                : &values_[static_cast<std::size_t>(i)];
}

// Replaces one text by key, taking the value by move; returns false and changes nothing for an
// unknown key or a position past this object's values. Setting on the texts in force changes what
// the matching named global reads at once.
bool TLocalizedTexts::Set(std::string_view key, std::string value) {
  const int i = IndexOfKey(key);
  if (i < 0 || static_cast<std::size_t>(i) >= values_.size()) return false;
  values_[static_cast<std::size_t>(i)] = std::move(value);
  return true;
}

// Copies other's texts position by position over the common prefix; when the sizes differ, the
// extra entries on the longer side are left alone. Returns at once when asked to copy an object
// onto itself.
void TLocalizedTexts::AssignFrom(const TLocalizedTexts& other) {
  if (this == &other) return;
  for (std::size_t i = 0; i < values_.size() && i < other.values_.size(); ++i) values_[i] = other.values_[i];
}

// Gives the built-in text of the table row at index, where index counts table rows, not store
// positions. at throws std::out_of_range for an index past the table; the result of Find is
// dereferenced directly, so it relies on every table key being in the index.
const std::string& BuiltinNamedText(std::size_t index) {
  return *TLocalizedTexts::Builtin().Find(NamedTexts().at(index).Key);
}

// Puts the built-in text back at every position; LoadLanguageStrings calls it first so that keys a
// language file lacks fall back to the built-in text and not to the previous language's.
void ResetNamedTexts() {
  LocalizedTexts().AssignFrom(TLocalizedTexts::Builtin());
}

// Maps each of the six language numbers with a case here to its id; any other number, English
// included, yields the English id.
int LanguageToLangId(int number) {
  switch (number) {
    case LANG_FRENCH:
      return LANGID_FRENCH;
    case LANG_GERMAN:
      return LANGID_GERMAN;
    case LANG_ITALIAN:
      return LANGID_ITALIAN;
    case LANG_POLISH:
      return LANGID_POLISH;
    case LANG_RUSSIAN:
      return LANGID_RUSSIAN;
    case LANG_SPANISH:
      return LANGID_SPANISH;
    default:
      return LANGID_ENGLISH;
  }
}

// The inverse of LanguageToLangId for the same six ids; any other id, including 0 from an unlisted
// locale, maps to English. Round trip: LANG_POLISH gives LANGID_POLISH, which gives LANG_POLISH
// back.
int LangIdToLanguage(int langId) {
  switch (langId) {
    case LANGID_FRENCH:
      return LANG_FRENCH;
    case LANGID_GERMAN:
      return LANG_GERMAN;
    case LANGID_ITALIAN:
      return LANG_ITALIAN;
    case LANGID_POLISH:
      return LANG_POLISH;
    case LANGID_RUSSIAN:
      return LANG_RUSSIAN;
    case LANGID_SPANISH:
      return LANG_SPANISH;
    default:
      return LANG_ENGLISH;
  }
}

// Reduces a locale name to its language code and looks that up. The code ends at the first '_',
// '-', '.' or '@', or runs to the end when none occurs, and is lower-cased byte by byte: "pt-BR"
// and "PT_br.UTF-8" both give "pt", and "sr@latin" gives "sr".
int PrimaryLangIdOfLocaleName(std::string_view name) {
  const std::size_t end = name.find_first_of("_-.@");
  std::string code(name.substr(0, end));
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The C and POSIX locales name no language, so they count as English here.
  if (code == "c" || code == "posix") return LANGID_ENGLISH;
  // First match in table order wins; several codes share one id, as nb, nn and no do.
  for (const TLocaleId& l : kLocaleIds) {
    if (code == l.Code) return l.Id;
  }
  // 0 for an empty or unlisted code; GetLanguage passes it through LangIdToLanguage, which maps it
  // to English.
  return 0;
}

// Takes the first of the system's UI languages, or the locale name when that list is empty, and
// reduces it with PrimaryLangIdOfLocaleName.
int SystemPrimaryLangId() {
  const QLocale locale = QLocale::system();
  const QStringList ui = locale.uiLanguages();
  // toStdString gives UTF-8, and the language code before any separator is plain ASCII, so the
  // byte-wise lower-casing is enough.
  const QString name = ui.isEmpty() ? locale.name() : ui.front();
  return PrimaryLangIdOfLocaleName(name.toStdString());
}

// Returns a language number from the stored "Language" setting, else from systemLangId. Only the
// low byte of either id is kept: a stored "1049" gives 1049 & 0xFF = 25. A stored value counts
// only when the whole string parses as a decimal int, so "7x", " 7" or an empty string leave the
// system id in force, and such a value is neither used nor rewritten.
int GetLanguage(ISettingsStore* settings, int systemLangId) {
  int id = systemLangId & 0xFF;
  if (settings) {
    try {
      if (const auto stored = settings->ReadString("Language")) {
        int value = 0;
        const char* first = stored->data();
        const char* last = first + stored->size();
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // ptr == last rejects trailing characters that from_chars stopped at; a value too large
        // for int sets ec and is rejected too.
        if (ec == std::errc() && ptr == last) id = value & 0xFF;
      } else {
        // With no stored value, the system's id is written and flushed, so later starts keep this
        // language even if the system's changes.
        settings->WriteString("Language", std::to_string(id));
        settings->Flush();
      }
    } catch (...) {
      // The settings are a convenience here: the system language serves.
    }
  }
  // Ids outside the six supported ones end as English here.
  return LangIdToLanguage(id);
}

// Uses the system locale for the fallback id; settings may be null, in which case only the system
// language decides and nothing is stored.
int GetLanguage(ISettingsStore* settings) {
  return GetLanguage(settings, SystemPrimaryLangId());
}

// Switches the program to language number: opens its file, sets the legacy code page, then reloads
// every named text. g_loadedLanguage is set before LoadLanguageStrings because that function
// derives the web addresses from it.
void LoadLanguage(int number) {
  // The folders are read once, when the program first loads its language at start.
  if (SharedFolderPaths[SHARED_VIDEO].empty()) InitSharedFolderPaths();
  // The old language file is released before the new one is opened, so the two are never held
  // together.
  LanguageFile.reset();
  LanguageFile = OpenLanguageFile(number);
  g_loadedLanguage = number;
  // Older projects and templates were written in the code page of their interface language.
  SetLegacyCodePage(LegacyCodePageName(LanguageCodePage(number)));
  LoadLanguageStrings();
}

// Rebuilds the texts in force from the language loaded now: reset to built-in, read each table key
// with the current text as default, then refresh the addresses and the field-init steps in that
// order.
void LoadLanguageStrings() {
  ResetNamedTexts();
  TLocalizedTexts& texts = LocalizedTexts();
  // The default passed for each key is *t.Value, which after the reset is the built-in text; Set's
  // result is ignored, as every table key is in the index.
  for (const TNamedText& t : NamedTexts()) texts.Set(t.Key, ReadLangString(t.Section, t.Key, *t.Value));
  // Runs after the texts, so the addresses follow g_loadedLanguage even when only the strings are
  // reloaded.
  SetWebAddresses(SiteVariantOf(g_loadedLanguage));
  InitTextFields();
  // The hook runs last, after InitTextFields, so it sees the new texts.
  if (g_initTextFields) g_initTextFields();
}

int LoadedLanguage() {
  return g_loadedLanguage;
}

// Replaces any earlier hook; passing an empty function turns the extra step off.
void SetInitTextFieldsHook(std::function<void()> hook) {
  g_initTextFields = std::move(hook);
}

// Only French, German and Russian have their own site variant; every other language number,
// Italian, Polish, Spanish and English included, uses the international one.
TSiteVariant SiteVariantOf(int language) {
  switch (language) {
    case LANG_FRENCH:
      return TSiteVariant::French;
    case LANG_GERMAN:
      return TSiteVariant::German;
    case LANG_RUSSIAN:
      return TSiteVariant::Russian;
    default:
      return TSiteVariant::International;
  }
}

// Reads the four host settings; a value replaces the default host only when it is present and
// passes IsWebAddress, and it gains a trailing slash when it lacks one. Fields not replaced keep
// whatever TSiteHosts starts with.
TSiteHosts ReadSiteHosts(const ISettingsStore& settings) {
  TSiteHosts hosts;
  const auto take = [&](const char* name, std::string& host) {
    const auto v = settings.ReadString(name);
    if (v && IsWebAddress(*v)) host = WithSlash(*v);
  };
  take("SiteRussian", hosts.Russian);
  take("SiteFrench", hosts.French);
  take("SiteInternational", hosts.International);
  // The German setting feeds GermanDistributor, which SetWebAddresses uses only for the main and
  // support pages.
  take("SiteGerman", hosts.GermanDistributor);
  return hosts;
}

// Stores the hosts, then rebuilds every address for the language loaded now, so new hosts take
// effect without reloading the language.
void SetSiteHosts(const TSiteHosts& hosts) {
  g_siteHosts = hosts;
  SetWebAddresses(SiteVariantOf(g_loadedLanguage));
}

const TSiteHosts& SiteHosts() {
  return g_siteHosts;
}

// Rebuilds every address global from one host by appending a page name, which is why hosts are
// kept with a trailing slash. German has no branch in the host choice, so it starts from the
// international host like every variant besides Russian and French.
void SetWebAddresses(TSiteVariant variant) {
  const TSiteHosts& h = g_siteHosts;
  const std::string& site = variant == TSiteVariant::Russian  ? h.Russian
                            : variant == TSiteVariant::French ? h.French
                                                              : h.International;
  URL_UPDATES = site + "updates.txt";
  URL_MAIN = site;
  URL_SUPPORT = site + "support.php";
  URL_SAMPLES = site + "samples.php";
  URL_CODECS = site + "codecs.php";
  URL_HELP = site + "help.php";
  URL_DVD_FOLDERS = site + "dvd-folders.php";
  URL_DVD_ISO = site + "dvd-iso.php";
  URL_DOWNLOAD = site + "download.php";
  // For German, only the main and support addresses then move to the distributor's host; updates,
  // samples, codecs, help, DVD and download pages stay on the international one.
  if (variant == TSiteVariant::German) {
    URL_MAIN = h.GermanDistributor;
    URL_SUPPORT = h.GermanDistributor + "support.php";
  }
}

// Returns the videos, documents, pictures and music folders, in the order of kNames, from the
// user-dirs file under configHome; each one stays at home when the file, its line or its value is
// missing or unusable.
std::array<std::string, 4> ReadXdgUserDirs(const std::string& home, const std::string& configHome) {
  std::array<std::string, 4> dirs{home, home, home, home};
  static constexpr const char* kNames[4] = {"XDG_VIDEOS_DIR", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR",
                                            "XDG_MUSIC_DIR"};
  std::string text;
  // Reads the start of the file with a 64 KiB limit passed in; if nothing is read, text stays
  // empty and every folder stays at home.
  ReadRegularFileStart(configHome + "/user-dirs.dirs", text, 64 * 1024);
  std::istringstream in(text);
  std::string line;
  // The file is small; a line cap keeps a damaged one from costing much.
  for (int n = 0; n < 1000 && std::getline(in, line); ++n) {
    const std::size_t eq = line.find('=');
    // Skips empty lines, comments and lines with no '='; the name is everything before the first
    // '=', untrimmed, so "XDG_VIDEOS_DIR = ..." does not match.
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    // The value must be wrapped in double quotes with nothing after the closing one; any other
    // value is skipped.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    std::string unquoted;
    // Drops the quotes and undoes backslash escapes: a backslash is skipped and the next character
    // kept, so the quoted value "A\"B" unquotes to A"B. A backslash right before the closing quote
    // has no character after it inside, so it is kept as is.
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      if (value[i] == '\\' && i + 2 < value.size()) ++i;
      unquoted += value[i];
    }
    std::string path;
    // Only $HOME alone or $HOME followed by '/' is expanded: substr(5) drops the five characters
    // of $HOME, so with home /home/u, $HOME/Videos gives /home/u/Videos and $HOME gives /home/u.
    // $HOMEX or any other variable is not expanded and the line is skipped.
    if (unquoted == "$HOME" || unquoted.rfind("$HOME/", 0) == 0) {
      path = home + unquoted.substr(5);
    } else if (!unquoted.empty() && unquoted.front() == '/') {
      path = unquoted;
    } else {
      continue;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes were trimmed just above while keeping a lone '/', so $HOME/ yields home
    // itself. A name matching one of the four sets that folder; a later line with the same name
    // overrides an earlier one, and other names are ignored.
    for (int i = 0; i < 4; ++i) {
      if (name == kNames[i]) dirs[static_cast<std::size_t>(i)] = path;
    }
  }
  return dirs;
}

// Fills SharedFolderPaths from the environment and the user-dirs file. An unset or empty HOME is
// taken as '/', and XDG_CONFIG_HOME counts only when it is absolute; otherwise the config folder
// is .config under home. Every resulting entry is non-empty, which is what the emptiness test in
// LoadLanguage relies on to run this only once.
void InitSharedFolderPaths() {
  const char* home = std::getenv("HOME");
  const std::string homeDir = home && *home ? home : "/";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string configHome = config && *config == '/' ? config : homeDir + "/.config";
  SharedFolderPaths = ReadXdgUserDirs(homeDir, configHome);
}

}  // namespace lumetra
