// The update list the product's site serves: which version is newest and the news lines shown
// with it, parsed strictly from untrusted text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

// The version of this build.
inline constexpr std::string_view kOwnVersion = "2.71";

// The state of one check (the update dialog's Tag).
enum TUpdateState : int {
  UPDATE_PENDING = 0,     // no answer yet
  UPDATE_FAILED = 1,      // the download failed or the answer is no update list
  UPDATE_NONE_NEWER = 2,  // no newer version
  UPDATE_AVAILABLE = 3,   // a newer version is available
};

struct TUpdateResult {
  int State = UPDATE_PENDING;
  std::string Version;            // the newer version (UPDATE_AVAILABLE only)
  std::vector<std::string> News;  // up to five lines of news (UPDATE_AVAILABLE only)
};

// "2", "2.71", "3.0.1": one to four groups of at most nine digits separated by single dots,
// nothing else; nullopt otherwise.
std::optional<std::vector<int>> ParseVersion(std::string_view text);
// -1, 0 or 1 as a is older than, the same as or newer than b; missing groups count as 0.
int CompareVersions(const std::vector<int>& a, const std::vector<int>& b);

// What an answer means. errorText not empty, an empty text, text that is no UTF-8 text (a NUL
// or an invalid sequence) or a first line that is no version: failed. Fewer than three lines,
// or a version not newer than ownVersion: no newer version. Otherwise the version and lines
// 3 to 7 as news. Lines end with "\n" or "\r\n".
TUpdateResult EvaluateUpdateList(std::string_view text, std::string_view errorText,
                                 std::string_view ownVersion = kOwnVersion);

}  // namespace lumetra
