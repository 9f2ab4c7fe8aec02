/*
 * Defines the program's user-facing texts in Russian as namespace-scope strings: shell folder
 * names, captions and labels, and messages about files, templates, themes, favorites and update
 * checks. They are not const, so any code can assign new text to them while the program runs.
 */
#include "core/vx_localization.h"

namespace lumetra {

// Names of the video, documents, images and music folders as the shell shows them.
std::string SHELL_VIDEO = "Видео";
std::string SHELL_DOC = "Документы";
std::string SHELL_IMAGES = "Изображения";
std::string SHELL_MUSIC = "Музыка";

std::string CAPTION_CLOSE = "Закрыть";
std::string CAPTION_CANCEL = "Отмена";
std::string CAPTION_SLIDE_NUM = "Слайд №";
// A printf-style format with two %d fields, the slide's number then the count: 3 and 10 give
// "Slide: 3 of 10".
std::string CAPTION_STATUS_SLIDE = "Слайд: %d из %d";
std::string CAPTION_DEF_PROJECT_NAME = "Проект1";
std::string CAPTION_FAVORITES_NAME = "Имя";
std::string CAPTION_FAVORITES_PATH = "Расположение";
// A file dialog filter: a description followed by the *.qpz pattern in parentheses.
std::string CAPTION_QPZ_FILTER = "Файлы проектов (*.qpz)";
// The program's name, left untranslated.
std::string CAPTION_MAIN = "Lumetra";
// Labels for slide details; the last four name data taken from the picture's Exif block.
std::string CAPTION_LABEL_CAPTION1 = "Номер слайда";
std::string CAPTION_LABEL_CAPTION2 = "Количество слайдов";
std::string CAPTION_LABEL_CAPTION3 = "Имя слайда";
std::string CAPTION_LABEL_CAPTION4 = "Путь к файлу картинки";
std::string CAPTION_LABEL_CAPTION5 = "Имя файла картинки";
std::string CAPTION_LABEL_CAPTION6 = "Размер картинки в пикселях";
std::string CAPTION_LABEL_CAPTION7 = "Время снимка (данные из Exif)";
std::string CAPTION_LABEL_CAPTION8 = "Дата снимка (данные из Exif)";
std::string CAPTION_LABEL_CAPTION9 = "Комментарий к снимку (данные из Exif)";
std::string CAPTION_LABEL_CAPTION10 = "Описание снимка (данные из Exif)";
std::string CAPTION_INFO_1 = "Для выхода из просмотра нажмите Esc.";

// Messages shown when an action fails or needs the user's answer.
std::string MSG_NOT_CHECK_UPDATES = "Не удалось проверить обновления...";
std::string MSG_NONE_NEW_VERSION = "Вы используете самую последнюю версию.";
std::string MSG_REPLAY_SHOW = "Начать просмотр заново?";
std::string MSG_FILE_NOT_FOUND = "Файл не найден или не может быть открыт!";
std::string MSG_BAD_PROJECT_FORMAT = "Файл проекта имеет неверный формат.";
std::string MSG_ABORT_LOAD_PROJECT = "Загрузка проекта отменена.";
std::string MSG_ERROR_WRITE = "Ошибка при записи файла.";
std::string MSG_NOT_LOAD_THEME = "Невозможно загрузить тему оформления!";
std::string MSG_TEMP_NO_LOAD1 = "Не удается загрузить данный шаблон, возможно он удален.";
std::string MSG_NOT_CREATE_TEMP = "Не удалось создать папку для списка шаблонов.";
std::string MSG_NOT_FIND_APP_DATA = "Не удалось найти папку Application Data для создания списка шаблонов.";
std::string MSG_NOT_READ_TEMP = "Невозможно прочитать файл шаблона.";
std::string MSG_NOT_FILE_TEMP = "Не удается создать файл шаблона.";
std::string MSG_NOT_THUMB_TEMP = "Не удается создать папку шаблона.";
std::string MSG_NOT_WRITE_FAVORITES = "Не удается сохранить список избранных папок!";
std::string MSG_NOT_READ_FAVORITES = "Не удается прочитать список избранных папок!";
// Four pieces of one notice about a picture that cannot be opened; the third ends with a comma and
// runs on into the fourth.
std::string MSG_NOT_FOUND_IMAGE_1 = "Не удалось открыть файл изображения.";
std::string MSG_NOT_FOUND_IMAGE_2 = "Возможно он поврежден.";
std::string MSG_NOT_FOUND_IMAGE_3 = "Возможно он был переименован,";
std::string MSG_NOT_FOUND_IMAGE_4 = "перемещен или удален.";
std::string MSG_LOAD_IN_PROGRESS = "Проект уже загружается.";

}  // namespace lumetra
