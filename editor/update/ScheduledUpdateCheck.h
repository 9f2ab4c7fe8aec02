// The update check the editor runs by itself shortly after start when the last completed check
// is more than ten whole days old; the time of that check is the setting "Update".
#pragma once

#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "editor/update/UpdateDownloader.h"
#include "editor/update/UpdateList.h"

class QDateTime;

namespace lumetra {

class ISettingsStore;

inline constexpr const char kUpdateSetting[] = "Update";
inline constexpr int kUpdateCheckIntervalDays = 10;

// Local date and time as days since 30 December 1899, the fraction the time of day.
double DaysSince1899(const QDateTime& time);
// "Update" as written by WriteLastUpdateCheck; nullopt when missing, unreadable or not finite.
std::optional<double> ReadLastUpdateCheck(const ISettingsStore& settings);
void WriteLastUpdateCheck(ISettingsStore& settings, double days);

enum class TScheduleStep {
  StoreNow,  // no "Update" yet (the very first run): remember now, check nothing
  Skip,      // the last check is recent enough
  Check,     // more than ten whole days ago: check
};
TScheduleStep ScheduleStep(std::optional<double> lastCheck, double now);
// Whether a check that ended in state records its time (only an answer does; a failed
// download leaves "Update" so the next start tries again).
bool RecordsCheckTime(int state);

// Runs the scheduled check through signals (the editor keeps running while it waits). Every
// failure is quiet: only a newer version is shown (UpdateAvailable).
class TScheduledUpdateCheck : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<double()>;  // now, as DaysSince1899
  TScheduledUpdateCheck(ISettingsStore& settings, Clock clock, QObject* parent = nullptr);

  TUpdateDownloader& Downloader() { return downloader_; }

  // Decides and, when due, starts the download of address (an empty address checks nothing).
  // Returns the step taken; Done follows only a Check that really started.
  TScheduleStep Run(const QUrl& address);
  void Cancel() { downloader_.Cancel(); }

 signals:
  void UpdateAvailable(const lumetra::TUpdateResult& result);
  void Done(int state);

 private:
  void OnFinished(const QByteArray& text, const QString& errorText);

  ISettingsStore& settings_;
  Clock clock_;
  TUpdateDownloader downloader_;
};

}  // namespace lumetra
