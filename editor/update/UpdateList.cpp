/*
 * Parses dotted version strings into groups of ints, compares them, and turns one downloaded
 * answer into a TUpdateResult. EvaluateUpdateList rejects an error, empty text, NUL bytes or
 * invalid UTF-8, splits the text into lines, and reads the first line as the version. It compares
 * that version with the build's own and takes news from the third line on.
 */
#include "editor/update/UpdateList.h"

#include <algorithm>

#include "core/xml/TextEncoding.h"

namespace lumetra {

// Each pass reads one run of digits. At most nine digits keep the value under 2^31 (999999999 at
// most), and a fifth group is refused. "2.71" gives {2, 71}. "2." fails because the empty run
// after the dot has zero digits, and "2.8 " fails at the space, which is no dot.
std::optional<std::vector<int>> ParseVersion(std::string_view text) {
  std::vector<int> groups;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::size_t digits = end - pos;
    if (digits == 0 || digits > 9 || groups.size() == 4) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < end; ++i) value = value * 10 + (text[i] - '0');
    groups.push_back(value);
    if (end == text.size()) return groups;
    if (text[end] != '.') return std::nullopt;
    pos = end + 1;
  }
}

// The shorter vector is padded with zeros: {2,71} equals {2,71,0}. Groups compare as numbers: for
// {2,8} against {2,71}, 8 < 71 gives -1.
int CompareVersions(const std::vector<int>& a, const std::vector<int>& b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = i < a.size() ? a[i] : 0;
    const int y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

namespace {

// One trailing '\r' per line is stripped, so "\r\n" and "\n" endings split alike. Empty text gives
// one empty line, and "a\n" gives {"a"}.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    pos = end + 1;
  }
  // A final line break ends the last line; it does not open another.
  if (lines.size() > 1 && lines.back().empty() && !text.empty() && text.back() == '\n') lines.pop_back();
  return lines;
}

}  // namespace

TUpdateResult EvaluateUpdateList(std::string_view text, std::string_view errorText,
                                 std::string_view ownVersion) {
  TUpdateResult failed{UPDATE_FAILED, {}, {}};
  if (!errorText.empty() || text.empty()) return failed;
  if (text.find('\0') != std::string_view::npos || !IsValidUtf8(text)) return failed;
  const auto lines = SplitLines(text);
  // A short answer means no newer version, not a failure. For "3.0\nd\n", the final break is
  // dropped and two lines remain.
  if (lines.size() < 3) return {UPDATE_NONE_NEWER, {}, {}};
  const auto version = ParseVersion(lines[0]);
  if (!version) return failed;
  const auto own = ParseVersion(ownVersion);
  // If ownVersion does not parse, every valid version counts as newer.
  if (own && CompareVersions(*version, *own) <= 0) return {UPDATE_NONE_NEWER, {}, {}};
  TUpdateResult result{UPDATE_AVAILABLE, std::string(lines[0]), {}};
  // Indexes 2 to 6 give at most five news lines; the second line is skipped.
  for (std::size_t i = 2; i < lines.size() && i < 7; ++i) result.News.emplace_back(lines[i]);
  return result;
}

}  // namespace lumetra
