// What the GUI programs tell the user of a settings file they could not read: at start, and as the
// reason a favourite folder was not saved.
#pragma once

#include <string>

#include "core/files/FileNameText.h"
#include "core/lang/NamedTexts.h"
#include "core/services/vx_registry.h"

namespace lumetra {

// MSG_NOT_READ_SETTINGS, then the file's name on one line and why it could not be read, each on a
// line of its own.
inline std::string UnreadSettingsText(const TSettingsFile& settings) {
  return MSG_NOT_READ_SETTINGS + "\n" + OneLineName(settings.Path()).toStdString() + "\n" +
         settings.ReadError();
}

}  // namespace lumetra
