/*
 * Builds the warning about files a project goes without: up to kListedMissingFiles missing names
 * with a count of the rest, then each group that has names under its heading, every name on its
 * own CRLF line as OneLineName shows it.
 */
#include "core/files/LeftOutFiles.h"

#include <algorithm>

#include "core/files/FileNameText.h"
#include "core/lang/NamedTexts.h"

namespace lumetra {
namespace {

std::string NameLine(const std::string& name) {
  return "\r\n" + OneLineName(name).toStdString();
}

}  // namespace

std::string MissingFilesText(const std::vector<std::string>& missing) {
  std::string text = MSG_NOT_ALL_FILES;
  const std::size_t listed = std::min(missing.size(), kListedMissingFiles);
  for (std::size_t i = 0; i < listed; ++i) text += NameLine(missing[i]);
  // With 130 missing, 100 names are listed and the last line is MSG_NOT_ALL_FILES_MORE followed by
  // " 30".
  if (listed < missing.size())
    text += "\r\n" + MSG_NOT_ALL_FILES_MORE + " " + std::to_string(missing.size() - listed);
  return text;
}

std::string LeftOutFilesText(const std::vector<std::string>& missing,
                             std::initializer_list<TLeftOutFiles> others) {
  std::string text = missing.empty() ? std::string() : MissingFilesText(missing);
  for (const TLeftOutFiles& group : others) {
    if (group.Names.empty()) continue;
    if (!text.empty()) text += "\r\n";
    text += group.Heading;
    for (const std::string& name : group.Names) text += NameLine(name);
  }
  return text;
}

}  // namespace lumetra
