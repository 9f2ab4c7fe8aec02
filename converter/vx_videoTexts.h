// Interface texts of the converter's video presets and encoder, with their built-in Russian defaults.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lumetra {

// The current text of a converter key of section "Captions" or "Messages" (CAPTION_MEMO_*,
// MSG_OUT_OF_RESOURCES, ...). Unknown keys give an empty text.
std::string VideoText(std::string_view Key);

// Replaces the text of a known key (the language loader calls it); false for an unknown key.
bool SetVideoText(std::string_view Key, std::string Text);

// Every key VideoText knows, for the language loader.
std::span<const std::string_view> VideoTextKeys();

// The bridge's own message when a video cannot be written; it has no language key.
inline constexpr std::string_view kVideoStreamErrorText = "Ошибка создания видео потока!";

}  // namespace lumetra
