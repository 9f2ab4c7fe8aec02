// Reader of a frame theme's INI file (section "Frame": the opening L, T, R, B and the flag E),
// built to take any bytes: the file comes from outside.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pixels/Bitmap32.h"

namespace lumetra {

// Values as written in the file; a missing or unreadable value is empty.
struct TThemeIniValues {
  std::optional<std::int32_t> L, T, R, B;
  bool E = false;  // the theme allows every transition
};

// Files larger than this are not theme INIs.
constexpr std::size_t MaxThemeIniSize = 64 * 1024;

// Reads the text of an INI file the way the desktop's profile calls do: sections and keys
// compared without regard to ASCII case, blanks around keys and values ignored, one pair
// of quotes around a value removed, the first of repeated keys kept, lines starting with
// ';' ignored. Integers are decimal or hexadecimal ("$1F", "0x1F") within 32 bits; E is
// true for a non-zero integer.
TThemeIniValues ParseThemeIni(std::string_view text);

// One value of [section] key from INI text, by the same rules; empty when absent.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key);

// Reads the INI file; nothing when it is missing, unreadable or larger than MaxThemeIniSize.
std::optional<TThemeIniValues> ReadThemeIniFile(const std::string& path);

// The opening in pixels of a theme picture of width x height: missing values default to
// the picture's edges, values are clamped to the picture, and an empty opening (or an
// empty picture) gives nothing, so a hostile file can only lose its frame.
std::optional<TFloatRect> ThemeOpening(const TThemeIniValues& values, int width, int height);

}  // namespace lumetra
