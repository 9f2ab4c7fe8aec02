// Small services shared by the editor and the converter: message boxes, case-insensitive
// lookup in a list, durations as text, clamping a typed number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/services/Notifier.h"  // ShowMessageBox, MB_* flags and ID* results

namespace lumetra {

// Index of the first item equal to text when both are case-folded (Unicode), or -1; -1 for nullptr.
int IndexOfText(const std::string& text, const std::vector<std::string>* strings);

// Unicode case-insensitive equality.
bool SameText(const std::string& a, const std::string& b);

// number in decimal with "0" in front until it has at least width characters.
std::string ZeroPad(std::int64_t number, int width);

// h:mm:ss.zzz (hours without leading zeros).
std::string FormatDurationMs(std::int32_t ms);
// h:mm:ss (hours without leading zeros).
std::string FormatDuration(std::int64_t ms);

// text as a number clamped to [min, max] in its shortest form ("." or "," accepted; "." written);
// empty stays empty; a text that is no number gives max.
std::string ClampFloatText(const std::string& text, double min, double max);

}  // namespace lumetra
