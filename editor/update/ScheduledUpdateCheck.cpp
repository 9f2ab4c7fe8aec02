#include "editor/update/ScheduledUpdateCheck.h"

#include <QDate>
#include <QDateTime>
#include <charconv>
#include <cmath>

#include "core/services/SettingsStore.h"

namespace lumetra {

double DaysSince1899(const QDateTime& time) {
  const QDateTime local = time.toLocalTime();
  const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
  const double dayFraction = local.time().msecsSinceStartOfDay() / 86400000.0;
  return static_cast<double>(days) + dayFraction;
}

std::optional<double> ReadLastUpdateCheck(const ISettingsStore& settings) {
  const auto text = settings.ReadString(kUpdateSetting);
  if (!text || text->empty()) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

void WriteLastUpdateCheck(ISettingsStore& settings, double days) {
  char buffer[64];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, days);
  if (ec != std::errc()) return;
  settings.WriteString(kUpdateSetting, std::string(buffer, ptr));
  settings.Flush();
}

TScheduleStep ScheduleStep(std::optional<double> lastCheck, double now) {
  if (!lastCheck) return TScheduleStep::StoreNow;
  return std::trunc(now - *lastCheck) > kUpdateCheckIntervalDays ? TScheduleStep::Check : TScheduleStep::Skip;
}

bool RecordsCheckTime(int state) {
  return state == UPDATE_NONE_NEWER || state == UPDATE_AVAILABLE;
}

TScheduledUpdateCheck::TScheduledUpdateCheck(ISettingsStore& settings, Clock clock, QObject* parent)
    : QObject(parent), settings_(settings), clock_(std::move(clock)) {
  connect(&downloader_, &TUpdateDownloader::Finished, this, &TScheduledUpdateCheck::OnFinished);
}

TScheduleStep TScheduledUpdateCheck::Run(const QUrl& address) {
  const double now = clock_();
  const TScheduleStep step = ScheduleStep(ReadLastUpdateCheck(settings_), now);
  if (step == TScheduleStep::StoreNow) {
    WriteLastUpdateCheck(settings_, now);
  } else if (step == TScheduleStep::Check) {
    if (address.isEmpty() || !downloader_.Start(address)) return TScheduleStep::Skip;
  }
  return step;
}

void TScheduledUpdateCheck::OnFinished(const QByteArray& text, const QString& errorText) {
  const TUpdateResult result =
      EvaluateUpdateList(std::string_view(text.constData(), text.size()), errorText.toStdString());
  if (RecordsCheckTime(result.State)) WriteLastUpdateCheck(settings_, clock_());
  if (result.State == UPDATE_AVAILABLE) emit UpdateAvailable(result);
  emit Done(result.State);
}

}  // namespace lumetra
