// Parsing the update list and the schedule of the automatic check, as tables.
#include <gtest/gtest.h>

#include <QDateTime>
#include <map>

#include "MemorySettings.h"
#include "editor/update/ScheduledUpdateCheck.h"
#include "editor/update/UpdateList.h"

using namespace lumetra;

// "1234567890" fails the nine-digit cap and "1.2.3.4.5" has five groups. Groups compare as
// numbers, so 2.8 is older than 2.71 (8 < 71), and 2.100 is newer.
TEST(UpdateList, VersionsParseStrictly) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"2.71", true},  {"3", true},          {"2.71.1.9", true},    {"", false},     {"2.", false},
               {".2", false},   {"2..7", false},      {"v2.8", false},       {"2.8 ", false}, {" 2.8", false},
               {"2.8b", false}, {"1.2.3.4.5", false}, {"1234567890", false}, {"-1", false},   {"2,8", false}};
  for (const auto& c : cases) EXPECT_EQ(ParseVersion(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(CompareVersions(*ParseVersion("2.71"), *ParseVersion("2.71.0")), 0);
  EXPECT_EQ(CompareVersions(*ParseVersion("2.8"), *ParseVersion("2.71")), -1);  // groups are numbers
  EXPECT_EQ(CompareVersions(*ParseVersion("2.100"), *ParseVersion("2.71")), 1);
  EXPECT_EQ(CompareVersions(*ParseVersion("10.0"), *ParseVersion("9.99")), 1);
}

// "3.0\nd\n" loses its final break and keeps two lines, so it counts as no newer version even
// though 3.0 is newer. "2.8\nd\nA" is older than 2.71. An error text fails even with a valid body,
// and a NUL byte or the bytes 0xff 0xfe fail as text that is no UTF-8.
TEST(UpdateList, AnswersGiveTheirState) {
  const struct {
    std::string text;
    std::string error;
    int state;
  } cases[] = {
      {"2.72\r\n2026-12-01\r\nA\r\nB\r\n", "", UPDATE_AVAILABLE},
      {"3.0\nd\n", "", UPDATE_NONE_NEWER},  // two lines and a final break: fewer than three
      {"3.0\nd", "", UPDATE_NONE_NEWER},
      {"2.71\nd\nA", "", UPDATE_NONE_NEWER},
      {"2.71.0\nd\nA", "", UPDATE_NONE_NEWER},
      {"2.70\nd\nA", "", UPDATE_NONE_NEWER},
      {"2.8\nd\nA", "", UPDATE_NONE_NEWER},
      {"", "", UPDATE_FAILED},
      {"2.72\nd\nA", "Connection refused", UPDATE_FAILED},
      {"<html>\nnot\nfound", "", UPDATE_FAILED},
      {std::string("2.72\nd\nA\0B", 10), "", UPDATE_FAILED},
      {"2.72\nd\n\xff\xfe", "", UPDATE_FAILED},
  };
  for (const auto& c : cases) EXPECT_EQ(EvaluateUpdateList(c.text, c.error).State, c.state) << c.text;
}

// Nine lines give news "1" to "5": the second line is skipped and at most five are taken. Markup
// stays as plain characters.
TEST(UpdateList, NewsAreLinesThreeToSeven) {
  auto r = EvaluateUpdateList("2.72\n2026-12-01\nA\nB", "");
  ASSERT_EQ(r.State, UPDATE_AVAILABLE);
  EXPECT_EQ(r.Version, "2.72");
  EXPECT_EQ(r.News, (std::vector<std::string>{"A", "B"}));
  r = EvaluateUpdateList("2.72\nx\n1\n2\n3\n4\n5\n6\n7\n", "");
  EXPECT_EQ(r.News, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  r = EvaluateUpdateList("2.72\nx\n<a href=\"http://evil\">click</a>\n", "");
  EXPECT_EQ(r.News, (std::vector<std::string>{"<a href=\"http://evil\">click</a>"}));  // kept as text
}

// Without a stored time, the first run only stores now. A check runs only after more than ten
// whole days: +10.99 skips and +11 checks. A now earlier than the stored time skips. Failed checks
// never update the stored time.
TEST(UpdateSchedule, WholeDaysDecide) {
  const double last = 46000.75;
  const struct {
    std::optional<double> last;
    double now;
    TScheduleStep step;
  } cases[] = {
      {std::nullopt, last, TScheduleStep::StoreNow}, {last, last, TScheduleStep::Skip},
      {last, last + 9, TScheduleStep::Skip},         {last, last + 10, TScheduleStep::Skip},
      {last, last + 10.99, TScheduleStep::Skip},  // ten whole days are not more than ten
      {last, last + 11, TScheduleStep::Check},       {last, last + 400, TScheduleStep::Check},
      {last, last - 30, TScheduleStep::Skip},
  };
  for (const auto& c : cases) EXPECT_EQ(ScheduleStep(c.last, c.now), c.step) << c.now - last;
  EXPECT_FALSE(RecordsCheckTime(UPDATE_FAILED));
  EXPECT_TRUE(RecordsCheckTime(UPDATE_NONE_NEWER));
  EXPECT_TRUE(RecordsCheckTime(UPDATE_AVAILABLE));
}

// A value with nine decimal places reads back exactly. Empty, non-numeric, trailing garbage, "nan"
// and "inf" all read as missing. Noon on 1900-01-01 gives 2.5, which places day zero two days
// earlier, at midnight.
TEST(UpdateSchedule, UpdateValueRoundTripsAndDamagedCountsAsMissing) {
  TMemorySettings settings;
  WriteLastUpdateCheck(settings, 46000.123456789);
  EXPECT_EQ(ReadLastUpdateCheck(settings), 46000.123456789);
  for (const char* bad : {"", "abc", "46000x", "nan", "inf"}) {
    settings.values[kUpdateSetting] = bad;
    EXPECT_FALSE(ReadLastUpdateCheck(settings).has_value()) << bad;
  }
  EXPECT_DOUBLE_EQ(DaysSince1899(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
}

// The first run only stores now and starts no download, so the address on port 9 is never
// contacted. At +9 days it skips. At +11 days an empty address also skips and leaves the stored
// time unchanged.
TEST(UpdateSchedule, FirstRunOnlyStoresNowAndRecentCheckSkips) {
  TMemorySettings settings;
  double now = 46000.5;
  TScheduledUpdateCheck check(settings, [&] { return now; });
  const QUrl address(QStringLiteral("http://127.0.0.1:9/updates.txt"));
  EXPECT_EQ(check.Run(address), TScheduleStep::StoreNow);
  EXPECT_EQ(ReadLastUpdateCheck(settings), 46000.5);
  EXPECT_FALSE(check.Downloader().Busy());
  now += 9;
  EXPECT_EQ(check.Run(address), TScheduleStep::Skip);
  EXPECT_FALSE(check.Downloader().Busy());
  now += 2;
  EXPECT_EQ(check.Run(QUrl()), TScheduleStep::Skip);  // no address: no check
  EXPECT_FALSE(check.Downloader().Busy());
  EXPECT_EQ(ReadLastUpdateCheck(settings), 46000.5);
}
