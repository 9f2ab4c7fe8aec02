// FFmpeg's own log lines in the program's log: none by default, errors when asked, whole lines
// from every thread.
#include <gtest/gtest.h>
#include <stdlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestFiles.h"
#include "platform/FfmpegLog.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/tests/PictureTestUtil.h"

namespace lumetra {
namespace {

class FfmpegLog : public testing::Test {
 protected:
  void TearDown() override {
    unsetenv(FfmpegLogVariable);
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(AV_LOG_INFO);
  }
};

// What FFmpeg says while a PCX picture (its aspect ratio of 0/0) and a damaged MP3 are read,
// and an error of its own.
void TalkToFfmpeg() {
  const auto pcx = test::Fixture("colours.pcx");
  EXPECT_EQ(LoadPictureFromMemory(pcx.data(), pcx.size()).Width(), 12);
  try {
    TAudioDecoder d(test::DataFile("damaged.mp3"), 0, -1, AudioFormat{});
    std::vector<float> buf(4096 * 2);
    for (int i = 0; i < 1000 && d.Read(buf.data(), 4096) == 4096; ++i) {
    }
  } catch (const EAudioError&) {
  }
  av_log(nullptr, AV_LOG_ERROR, "an error of FFmpeg's own\n");
}

TEST_F(FfmpegLog, NothingReachesTheTerminalByDefault) {
  unsetenv(FfmpegLogVariable);
  RouteFfmpegLog("lumetra");
  testing::internal::CaptureStderr();
  TalkToFfmpeg();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Asked for, FFmpeg's errors reach the program's log, each a whole line after the program's
// name; its warnings do not.
TEST_F(FfmpegLog, ErrorsReachTheProgramsLogWhenAsked) {
  setenv(FfmpegLogVariable, "error", 1);
  RouteFfmpegLog("vidorix");
  AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_PCX));
  ASSERT_NE(codec, nullptr);
  testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_WARNING, "a warning\n");
  av_log(nullptr, AV_LOG_ERROR, "given in two pieces, ");
  av_log(nullptr, AV_LOG_ERROR, "one line\n");
  av_log(codec, AV_LOG_ERROR, "a picture that cannot be read\n");
  const std::string said = testing::internal::GetCapturedStderr();
  avcodec_free_context(&codec);
  EXPECT_TRUE(
      std::regex_match(said, std::regex("vidorix: given in two pieces, one line\n"
                                        "vidorix: \\[pcx @ 0x[0-9a-f]+\\] a picture that cannot be read\n")))
      << said;
}

// A message longer than any buffer of the log reaches it whole, alone or after a piece of its line.
TEST_F(FfmpegLog, ALongMessageArrivesWhole) {
  setenv(FfmpegLogVariable, "error", 1);
  RouteFfmpegLog("vidorix");
  std::string message(5000, 'x');
  for (std::size_t i = 0; i < message.size(); i += 100) message[i] = char('0' + i / 100 % 10);
  testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_ERROR, "%s\n", message.c_str());
  av_log(nullptr, AV_LOG_ERROR, "first ");
  av_log(nullptr, AV_LOG_ERROR, "%s\n", message.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vidorix: " + message + "\nvidorix: first " + message + "\n");
}

TEST_F(FfmpegLog, TheEnvironmentAsksForErrors) {
  const struct {
    const char* value;  // null: unset
    TFfmpegLogLevel level;
  } cases[] = {
      {nullptr, TFfmpegLogLevel::Quiet},
      {"", TFfmpegLogLevel::Quiet},
      {"debug", TFfmpegLogLevel::Quiet},
      {"error", TFfmpegLogLevel::Errors},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      setenv(FfmpegLogVariable, c.value, 1);
    else
      unsetenv(FfmpegLogVariable);
    EXPECT_EQ(FfmpegLogLevelFromEnvironment(), c.level);
  }
}

// Lines logged from several threads at once reach the log whole, none lost.
TEST_F(FfmpegLog, LinesFromManyThreadsStayWhole) {
  RouteFfmpegLog("slidomat", TFfmpegLogLevel::Errors);
  constexpr int kThreads = 4, kLines = 200;
  testing::internal::CaptureStderr();
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int l = 0; l < kLines; ++l) {
          av_log(nullptr, AV_LOG_ERROR, "thread %d ", t);
          av_log(nullptr, AV_LOG_ERROR, "line %d\n", l);
        }
      });
  }
  std::istringstream said(testing::internal::GetCapturedStderr());
  std::set<std::string> lines;
  for (std::string line; std::getline(said, line);) {
    EXPECT_TRUE(std::regex_match(line, std::regex("slidomat: thread [0-9] line [0-9]+"))) << line;
    lines.insert(line);
  }
  EXPECT_EQ(lines.size(), std::size_t(kThreads * kLines));
}

}  // namespace
}  // namespace lumetra
