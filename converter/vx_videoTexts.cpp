/*
 * Keeps the converter's video texts in one fixed table of 32 key/text pairs, built with default
 * texts on first use. VideoText reads a text and SetVideoText replaces one, both under the same
 * mutex. VideoTextKeys lists the keys for a language loader, which then calls SetVideoText for
 * each key it finds. The set of keys never changes; only the texts do.
 */
#include "converter/vx_videoTexts.h"

#include <array>
#include <mutex>

namespace lumetra {
namespace {

// Key views a string literal, so it lasts for the whole program; Text is owned and can be
// replaced.
struct TEntry {
  std::string_view Key;
  std::string Text;
};

// Built-in Russian texts; a language file replaces them through SetVideoText.
std::array<TEntry, 32>& Table() {
  // As a function-local static, the table is built on first use, whichever function calls first.
  static std::array<TEntry, 32> table{{
      {"CAPTION_MEMO_XVID_1", "Видео в формате AVI со сжатием XviD (MPEG-4) и звуком MP3. "},
      {"CAPTION_MEMO_XVID_2",
       "Воспроизводится на компьютере и на большинстве DVD-плееров с поддержкой XviD."},
      {"CAPTION_MEMO_DIVX_1", "Видео в формате AVI со сжатием DivX (MPEG-4) и звуком MP3. "},
      {"CAPTION_MEMO_DIVX_2", "Воспроизводится на компьютере и на DVD-плеерах с логотипом DivX."},
      {"CAPTION_MEMO_X264_1", "Видео в формате AVI со сжатием H.264 и звуком MP3. "},
      {"CAPTION_MEMO_X264_2", "Лучшее качество при малом размере файла; нужен современный проигрыватель."},
      {"CAPTION_MEMO_HD_1080", "Видео высокой четкости 1920x1080 точек (Full HD), H.264 и AAC в файле MP4."},
      {"CAPTION_MEMO_HD_7201", "Видео высокой четкости 1280x720 точек (HD 720p), H.264 и AAC в файле MP4."},
      {"CAPTION_MEMO_HD_7202",
       "Видео высокой четкости 1080x720 точек, H.264 и AAC в файле MP4. Соотношение сторон 15:10."},
      {"CAPTION_MEMO_YOU_TUBE_1",
       "Видео размером 320x240 точек для сайтов в Интернете. Небольшой файл для быстрой загрузки."},
      {"CAPTION_MEMO_YOU_TUBE_2", "Видео размером 640x480 точек для сайтов в Интернете. Обычное качество."},
      {"CAPTION_MEMO_YOU_TUBE_3",
       "Видео размером 1280x720 точек (HD) для сайтов в Интернете. Высокое качество."},
      {"CAPTION_MEMO_USER_VIDEO_1", "Пользовательские настройки видео."},
      {"CAPTION_MEMO_USER_VIDEO_2",
       "Проверьте, что выбранные размер кадра и кодек поддерживаются Вашим телефоном."},
      {"CAPTION_MEMO_IPOD", "Видео размером 320x240 точек для iPod. Соотношение сторон 4:3."},
      {"CAPTION_MEMO_IPHONE",
       "Видео размером 480x320 точек для iPhone и iPod touch. Соотношение сторон 15:10."},
      {"CAPTION_MEMO_PHONE_176", "Видео MPEG-4 размером 176x144 точек для простых мобильных телефонов."},
      {"CAPTION_MEMO_PHONE_320", "Видео MPEG-4 размером 320x240 точек для мобильных телефонов."},
      {"CAPTION_MEMO_PHONE_320_2",
       "Видео H.264 размером 320x240 точек для мобильных телефонов и смартфонов."},
      {"CAPTION_MEMO_PHONE_640",
       "Видео MPEG-4 размером 640x360 точек для смартфонов. Соотношение сторон 16:9."},
      {"CAPTION_MEMO_3GP_128", "Видео 3GP (H.263) размером 128x96 точек для старых мобильных телефонов."},
      {"CAPTION_MEMO_3GP_176", "Видео 3GP (H.263) размером 176x144 точек для мобильных телефонов."},
      {"CAPTION_MEMO_3GP_352", "Видео 3GP (H.263) размером 352x288 точек для мобильных телефонов."},
      {"CAPTION_MEMO_DVD_1", "DVD наилучшего качества. На диск помещается около 60 минут видео."},
      {"CAPTION_MEMO_DVD_2", "DVD высокого качества. На диск помещается около 80 минут видео."},
      {"CAPTION_MEMO_DVD_3", "DVD среднего качества. На диск помещается около 110 минут видео."},
      {"CAPTION_MEMO_YOU_VIMEO_1", "Видео размером 640x480 точек для Vimeo. Обычное качество."},
      {"CAPTION_MEMO_YOU_VIMEO_2", "Видео размером 854x480 точек для Vimeo. Широкий экран 16:9."},
      {"CAPTION_MEMO_YOU_VIMEO_3", "Видео размером 1280x720 точек (HD) для Vimeo. Высокое качество."},
      {"MSG_OUT_OF_RESOURCES", "Конвертирование было остановлено. Недостаточно ресурсов для создания видео."},
      {"MSG_NOT_ALL_FILES", "Некоторые файлы проекта не были найдены."},
      {"MSG_VID_CONVERT_FINAL", "Создание видео успешно завершено."},
  }};
  return table;
}

// This is also a function-local static, so it exists before any caller locks it.
std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// A copy is returned while the lock is held, so a later SetVideoText cannot change a text the
// caller already holds. Lookup is a linear scan, and an unknown key gives an empty string.
std::string VideoText(std::string_view Key) {
  std::lock_guard lock(TableMutex());
  for (const auto& e : Table())
    if (e.Key == Key) return e.Text;
  return {};
}

// The text is moved into the matching entry. An unknown key adds nothing and returns false, so the
// table keeps exactly its 32 keys.
bool SetVideoText(std::string_view Key, std::string Text) {
  std::lock_guard lock(TableMutex());
  for (auto& e : Table())
    if (e.Key == Key) {
      e.Text = std::move(Text);
      return true;
    }
  return false;
}

std::span<const std::string_view> VideoTextKeys() {
  // The 32 keys are copied once, in table order, into a static array. SetVideoText writes only
  // texts, never keys, so this copy always matches the table. The returned span points into the
  // static array and stays valid for the program's life.
  static const auto keys = [] {
    std::array<std::string_view, 32> k{};
    for (std::size_t i = 0; i < k.size(); ++i) k[i] = Table()[i].Key;
    return k;
  }();
  return keys;
}

}  // namespace lumetra
