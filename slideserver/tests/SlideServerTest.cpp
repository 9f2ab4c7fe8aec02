// The slide server and its client: the protocol, the frame buffer, bad input both ways, and
// one real slidomat child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/lang/IniLangReader.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/services/Notifier.h"
#include "core/tests/TestUtil.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/testkit/Deadline.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "slideserver/client/vx_StorageSlides.h"
#include "slideserver/protocol/SlideProtocol.h"
#include "slideserver/server/SlideServer.h"

namespace lumetra {
namespace {

using namespace slideproto;

// Each slide is a solid grey background whose level tells the slides apart in a frame.
constexpr int kGrey[] = {40, 120, 200, 80};

// slide % 4 keeps the index inside the four-entry table, so slides 0 and 4 would share a grey. The
// tests here use at most four slides.
int GreyOf(int slide) {
  return kGrey[slide % 4];
}

// Builds the show in memory: every slide has one solid background of its grey, so the centre pixel
// of its frame identifies it. proportion and eventEndShow go straight into the model's byte
// fields.
std::unique_ptr<TSlideShow> MakeShow(int slides, int eventEndShow, int proportion = 0) {
  auto show = std::make_unique<TSlideShow>();
  show->ScreenProportion = std::uint8_t(proportion);
  show->EventEndShow = std::uint8_t(eventEndShow);
  for (int i = 0; i < slides; ++i) {
    auto slide = std::make_unique<TSlide>();
    auto background = std::make_unique<TBackgroundObject>();
    background->FillStyle = 0;
    // Multiplying by 0x010101 repeats the level in all three colour bytes; for example, 120 gives
    // 0x787878.
    background->FillColor1 = TColor(GreyOf(i) * 0x010101);
    slide->AddObject(std::move(background));
    show->AddSlide(std::move(slide));
  }
  return show;
}

std::string ProjectText(int slides, int eventEndShow) {
  return MakeShow(slides, eventEndShow)->SaveToXmlText(xmProject);
}

// The slide a frame shows, by its centre pixel; -1 for the empty 10 x 10 frame; -2 otherwise.
int SlideOf(const TBitmap32& frame) {
  // The empty frame is recognised by its size and its all-zero bytes. A 10 x 10 frame with any
  // nonzero byte matches neither and gives -2.
  if (frame.Width() == kEmptyFrameSide && frame.Height() == kEmptyFrameSide) {
    for (std::size_t i = 0; i < frame.PixelCount(); ++i)
      if (frame.Bits()[i] != 0) return -2;
    return -1;
  }
  // The centre pixel must equal a grey exactly. Any scaling tint or drawn content at the centre
  // gives -2.
  const TColor32 c = frame.Pixel(frame.Width() / 2, frame.Height() / 2);
  for (int s = 0; s < 4; ++s)
    if (c == Color32(std::uint8_t(GreyOf(s)), std::uint8_t(GreyOf(s)), std::uint8_t(GreyOf(s)))) return s;
  return -2;
}

std::string SetupMessages(int width, int height, const std::vector<int>& order, std::uint32_t start,
                          const std::string& project) {
  // The three setup messages in the order the editor sends them. The project comes last, so
  // PauseAhead keeps anything from being drawn at the old state in between.
  return EncodeFrameSize(width, height) + EncodePlayOrder(order, start) + EncodeProject(project, start);
}

// Frames parsed from the server's output; the width and height of each checked against its size.
std::vector<TBitmap32> ParseFrames(const std::string& out) {
  std::vector<TBitmap32> frames;
  std::size_t at = 0;
  // Walks the output header by header. A header that is no valid frame, or a payload running past
  // the output, stops the walk, and the EXPECT_EQ after the loop then fails on the leftover bytes.
  while (at + kHeaderSize <= out.size()) {
    const TMessageHeader h = DecodeHeader(reinterpret_cast<const std::uint8_t*>(out.data() + at));
    int w = 0, hh = 0;
    // This call records a test failure; the next one decides whether the walk goes on.
    EXPECT_TRUE(DecodeFrameReply(h, w, hh));
    at += kHeaderSize;
    if (!DecodeFrameReply(h, w, hh) || at + h.Size > out.size()) break;
    TBitmap32 b(w, hh);
    // Once DecodeFrameReply has accepted the header, h.Size is w x hh x 4, which is exactly the
    // bitmap's byte count.
    std::memcpy(b.Bits(), out.data() + at, h.Size);
    at += h.Size;
    frames.push_back(std::move(b));
  }
  EXPECT_EQ(at, out.size());
  return frames;
}

std::vector<int> SlidesOf(const std::vector<TBitmap32>& frames) {
  std::vector<int> slides;
  for (const TBitmap32& f : frames) slides.push_back(SlideOf(f));
  return slides;
}

using test::TRecordingNotifier;

// A server in this process over a socketpair, stepped by the test.
struct SocketServer {
  // client is the editor's end of the pair, and server is the end the TSlidomatForm reads; the
  // destructor closes both.
  int client = -1, server = -1;
  std::unique_ptr<TFdChannel> channel;
  std::unique_ptr<TSlidomatForm> form;

  SocketServer() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    client = sv[0];
    server = sv[1];
    channel = std::make_unique<TFdChannel>(server);
    form = std::make_unique<TSlidomatForm>(*channel, std::make_unique<TModelFrames>());
  }
  ~SocketServer() {
    ::close(client);
    ::close(server);
  }
  // In a void helper, ASSERT only returns from Send, not from the calling test.
  void Send(const std::string& bytes) {
    ASSERT_EQ(WriteAll(client, bytes.data(), bytes.size()), TIoResult::Ok);
  }
  // Sends the request, lets the server work and reads the frame it answered with.
  TBitmap32 Request() {
    Send(EncodeSlideRequest());
    // The server runs on this thread, so the reply is already in the socket when ReadSlideFrame
    // reads it.
    EXPECT_TRUE(form->RunUntilIdle());
    TBitmap32 frame;
    std::string error;
    EXPECT_TRUE(ReadSlideFrame(client, 1000, frame, error)) << error;
    return frame;
  }
};

TEST(SlideServer, ThreeSlidesWithoutRepeatGiveThreeFramesThenTheEndFrame) {
  SocketServer s;
  s.Send(SetupMessages(64, 48, {0, 1, 2}, 0, ProjectText(3, 0)));
  ASSERT_TRUE(s.form->RunUntilIdle());
  // The fill level after the project is 5, but the order has only three entries and the show does
  // not repeat, so exactly slides 0, 1 and 2 are buffered.
  EXPECT_EQ(s.form->BufferedSlides(), (std::vector<int>{0, 1, 2}));
  // After three frames the order has ended without repeat, so every later request gets the empty
  // frame (-1).
  for (int expected : {0, 1, 2, -1, -1}) {
    const TBitmap32 frame = s.Request();
    EXPECT_EQ(SlideOf(frame), expected);
    if (expected >= 0) {
      EXPECT_EQ(frame.Width(), 64);
      EXPECT_EQ(frame.Height(), 48);
    }
  }
  // The editor's close message ends the loop.
  s.Send(EncodeClose());
  // Close sets ended_, so RunUntilIdle returns false.
  EXPECT_FALSE(s.form->RunUntilIdle());
}

TEST(SlideServer, RepeatingOrderIsFilledToFiveThenToppedUpToSix) {
  SocketServer s;
  s.Send(SetupMessages(32, 24, {0, 1, 2}, 0, ProjectText(3, 1)));
  ASSERT_TRUE(s.form->RunUntilIdle());
  // Filled to 5 after the project: 0, 1, 2, then wrapped to 0, 1.
  EXPECT_EQ(s.form->BufferedSlides(), (std::vector<int>{0, 1, 2, 0, 1}));
  EXPECT_EQ(SlideOf(s.Request()), 0);
  // The request took the first 0 and raised the level to 6, so two more frames (2, 0) were drawn:
  // 5 - 1 + 2 = 6.
  EXPECT_EQ(s.form->BufferedSlides(), (std::vector<int>{1, 2, 0, 1, 2, 0}));
  for (int expected : {1, 2, 0, 1, 2, 0, 1}) EXPECT_EQ(SlideOf(s.Request()), expected);
  EXPECT_EQ(s.form->BufferedSlides().size(), 6u);
}

struct OrderCase {
  const char* name;
  int eventEndShow;
  std::vector<int> order;
  std::uint32_t start;
  std::vector<int> buffered;
};

TEST(SlideServer, OrderPositionsAndTheirEnd) {
  // Every case uses 3 slides. Traced through UpdateOrderEnd and NextRenderPosition: {0, 5, 1} ends
  // at index 1, leaving only slide 0. {0, 1, 9, 2} ends at index 2, and a repeating show wraps to
  // 0, 1, 0, 1, 0 until five frames are buffered. {3, 0} has a usable length of 0, because 3 is
  // not below the slide count.
  const OrderCase cases[] = {
      {"start in the middle", 0, {2, 1, 0}, 1, {1, 0}},
      {"start past the end of a repeating show", 1, {0, 1, 2}, 7, {0, 1, 2, 0, 1}},
      {"start past the end of a show that ends", 0, {0, 1, 2}, 7, {}},
      {"an index past the slide count ends the order", 0, {0, 5, 1}, 0, {0}},
      {"a negative index ends the order", 0, {1, -1, 1}, 0, {1}},
      {"and a repeating show wraps there", 1, {0, 1, 9, 2}, 0, {0, 1, 0, 1, 0}},
      {"an order of no valid slide renders nothing", 1, {3, 0}, 0, {}},
      {"an empty order renders nothing", 1, {}, 0, {}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so no position or buffer carries over.
    SocketServer s;
    s.Send(SetupMessages(16, 12, c.order, c.start, ProjectText(3, c.eventEndShow)));
    ASSERT_TRUE(s.form->RunUntilIdle());
    EXPECT_EQ(s.form->BufferedSlides(), c.buffered);
  }
}

TEST(SlideServer, NewProjectRendersAtTheNewSizeFromTheNewPosition) {
  SocketServer s;
  s.Send(SetupMessages(32, 24, {0, 1, 2}, 0, ProjectText(3, 0)));
  ASSERT_TRUE(s.form->RunUntilIdle());
  EXPECT_EQ(SlideOf(s.Request()), 0);
  // Size and order arrive before the project: nothing is drawn ahead in between, so the
  // new project starts at the order's start position.
  s.Send(EncodeFrameSize(40, 30) + EncodePlayOrder({2, 1, 0, 3}, 1));
  ASSERT_TRUE(s.form->RunUntilIdle());
  // The position is the new start, 1: with the fill level at 0, nothing has moved it on.
  EXPECT_EQ(s.form->Position(), 1);
  // These are frames 1 and 2 left from the old project; only a project message clears the buffer.
  EXPECT_EQ(s.form->BufferedSlides(), (std::vector<int>{1, 2}));
  s.Send(EncodeProject(ProjectText(4, 0), 1));
  ASSERT_TRUE(s.form->RunUntilIdle());
  // RestartBuffer dropped the old frames. With 4 slides, the order {2, 1, 0, 3} is usable to its
  // end, so from position 1 the frames are 1, 0, 3.
  EXPECT_EQ(s.form->BufferedSlides(), (std::vector<int>{1, 0, 3}));
  const TBitmap32 frame = s.Request();
  EXPECT_EQ(SlideOf(frame), 1);
  EXPECT_EQ(frame.Width(), 40);
  EXPECT_EQ(frame.Height(), 30);
}

TEST(SlideServer, BadProjectKeepsTheOldProjectAndFrames) {
  // Each text is expected to be refused; the last is built with an explicit length, so its
  // embedded NUL is kept and ValidProjectText rejects it.
  const std::string bad[] = {
      "not xml at all",
      "<?xml version=\"1.0\"?><Other><Settings/></Other>",
      "<?xml version=\"1.0\"?><LumetraProject></LumetraProject>",
      "<?xml version=\"1.0\"?><LumetraProject><Slide><Truncated",
      std::string("<?xml version=\"1.0\"?>\0<LumetraProject/>", 40),
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    SocketServer s;
    s.Send(SetupMessages(16, 12, {0, 1, 2}, 0, ProjectText(3, 0)));
    ASSERT_TRUE(s.form->RunUntilIdle());
    EXPECT_EQ(SlideOf(s.Request()), 0);
    s.Send(EncodeProject(text, 0));
    ASSERT_TRUE(s.form->RunUntilIdle());
    EXPECT_FALSE(s.form->LastError().empty());
    // After the first request the position is 3 and frames 1 and 2 remain. A refused project
    // neither clears them nor restarts drawing.
    EXPECT_EQ(s.form->BufferedSlides(), (std::vector<int>{1, 2}));
    EXPECT_EQ(SlideOf(s.Request()), 1);
    EXPECT_EQ(SlideOf(s.Request()), 2);
  }
}

// The editor's project text names photos from an old archive, one whose name is not UTF-8 beside
// a Cyrillic one: the server finds both and draws them, not the placeholder of a missing picture.
TEST(SlideServer, PhotosWhoseNamesAreNotUtf8AreFoundAndDrawn) {
  test::TTempDir dir;
  // The first name's bytes are not valid UTF-8; the second is UTF-8.
  const std::string photos[] = {dir.File("caf\xE9 \xFC.jpg"), dir.File("Привет, мир.jpg")};
  const TColor32 colours[] = {Color32(200, 30, 30), Color32(30, 30, 200)};
  TSlideShow show;
  for (int i = 0; i < 2; ++i) {
    TBitmap32 picture(64, 48);
    picture.Clear(colours[i]);
    // JPEG is lossy; quality 95 keeps the solid colour close to the tolerance of 4 checked below.
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(picture, 95);
    test::WriteFileBytes(photos[i], std::string(jpeg.begin(), jpeg.end()));
    auto slide = std::make_unique<TSlide>();
    slide->Name = "Straße ä";
    auto image = std::make_unique<TImageObject>();
    image->FileName = photos[i];
    image->Stretch = true;
    slide->AddObject(std::move(image));
    show.AddSlide(std::move(slide));
  }
  SocketServer s;
  s.Send(SetupMessages(64, 48, {0, 1}, 0, show.SaveToXmlText(xmProject)));
  ASSERT_TRUE(s.form->RunUntilIdle());
  EXPECT_TRUE(s.form->LastError().empty()) << s.form->LastError();
  for (int i = 0; i < 2; ++i) {
    const TBitmap32 frame = s.Request();
    ASSERT_EQ(frame.Width(), 64);
    const TColor32 c = frame.Pixel(32, 24);
    // Each of the three colour bytes at the centre must be within 4 of the photo's colour, so a
    // black frame or a placeholder fails the check.
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int(c >> shift & 0xFF), int(colours[i] >> shift & 0xFF), 4) << i;
  }
}

TEST(SlideServer, RequestBeforeAnyProjectGetsTheEmptyFrame) {
  SocketServer s;
  // Before any frame size there is nothing to render, and the reply is the empty frame.
  EXPECT_EQ(SlideOf(s.Request()), -1);
  s.Send(EncodeFrameSize(16, 12) + EncodePlayOrder({0}, 0));
  // Size and order alone, without a project, still get the empty frame.
  EXPECT_EQ(SlideOf(s.Request()), -1);
}

// Builds a raw header, so tests can send message numbers and sizes that the Encode functions are
// not used for.
std::string Header(std::uint32_t message, std::uint32_t command, std::uint32_t data, std::uint32_t size) {
  std::string out(kHeaderSize, '\0');
  EncodeHeader({message, command, data, size}, reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

struct InputCase {
  const char* name;
  std::string input;        // after a valid setup of 3 slides at 16 x 12
  std::vector<int> frames;  // slides of the frames answered
  int width;                // of the answered frames that show a slide
};

TEST(SlideServer, TruncatedOversizedAndUnknownMessages) {
  const std::string req = EncodeSlideRequest();
  // Each input follows a setup of 3 slides without repeat. A cut header or payload ends the server
  // at the end of the input. Sizes past the caps (kMaxOrderCount + 1 entries, kMaxProjectSize + 1,
  // 0xFFFFFFFF) are skipped; the skip runs out of the short input, and the server ends before the
  // request, so no frame. An unknown message or command skips exactly its payload, and the
  // requests after it still get 0, then 1.
  const InputCase cases[] = {
      {"header cut short", req + req.substr(0, 9), {0}, 16},
      {"payload cut short", req + EncodeProject(ProjectText(1, 0), 0).substr(0, 60), {0}, 16},
      {"frame size of 7 bytes is skipped", Header(smCopyData, ssFrameSize, 0, 7) + "1234567" + req, {0}, 16},
      {"frame width 0", EncodeFrameSize(0, 12) + req, {0}, 16},
      {"frame height beyond 8192", EncodeFrameSize(16, 8193) + req, {0}, 16},
      {"negative frame width", EncodeFrameSize(-16, 12) + req, {0}, 16},
      {"order not of whole entries", Header(smCopyData, ssPlayOrder, 0, 6) + "abcdef" + req, {0}, 16},
      {"order count beyond the cap",
       Header(smCopyData, ssPlayOrder, 0, (kMaxOrderCount + 1) * 4) + req,
       {},
       16},
      {"project beyond 64 MiB", Header(smCopyData, ssProject, 0, kMaxProjectSize + 1) + req, {}, 16},
      {"size of 4 GiB", Header(smCopyData, ssProject, 0, 0xFFFFFFFFu) + req, {}, 16},
      {"unknown message skips its payload", Header(0x1234, 9, 9, 5) + "xxxxx" + req + req, {0, 1}, 16},
      {"unknown command skips its payload", Header(smCopyData, 7, 0, 3) + "xyz" + req, {0}, 16},
      {"request with a payload", Header(smSlideRequest, 0, 0, 2) + "zz" + req, {0, 1}, 16},
      {"nothing after close", EncodeClose() + req, {}, 16},
      {"a later valid size applies to new frames",
       EncodeFrameSize(20, 15) + EncodePlayOrder({1}, 0) + EncodeProject(ProjectText(2, 0), 0) + req,
       {1},
       20},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = SetupMessages(16, 12, {0, 1, 2}, 0, ProjectText(3, 0)) + c.input;
    // The alternating polls of TMemoryChannel let the form render between messages. Run ends once
    // the input is used up, because a read at the end fails.
    TMemoryChannel channel(input);
    TSlidomatForm form(channel, std::make_unique<TModelFrames>());
    form.Run();
    // ParseFrames also checks that every output byte belongs to a well-formed frame reply.
    const std::vector<TBitmap32> frames = ParseFrames(channel.Output());
    EXPECT_EQ(SlidesOf(frames), c.frames);
    for (const TBitmap32& f : frames) {
      if (SlideOf(f) >= 0) {
        EXPECT_EQ(f.Width(), c.width);
      }
    }
  }
}

TEST(SlideServer, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int fd;
    int language = -1;
  };
  // "99999999" has eight digits and is refused by the six-digit limit, "-1" by the digit check,
  // and "/START" because the first argument must match exactly. A repeated option fails the whole
  // line.
  const Case cases[] = {
      {{"/start"}, true, 3},
      {{"/start", "--fd", "7"}, true, 7},
      {{}, false, -1},
      {{"/START"}, false, -1},
      {{"start"}, false, -1},
      {{"/start", "--fd"}, false, -1},
      {{"/start", "--fd", "x"}, false, -1},
      {{"/start", "--fd", "-1"}, false, -1},
      {{"/start", "--fd", "99999999"}, false, -1},
      {{"/start", "--other", "3"}, false, -1},
      {{"/start", "--fd", "3", "--lang", "0"}, true, 3, 0},
      {{"/start", "--lang", "6"}, true, 3, 6},
      {{"/start", "--lang", "999", "--fd", "5"}, true, 5, 999},
      {{"/start", "--lang"}, false, -1},
      {{"/start", "--lang", "x"}, false, -1},
      {{"/start", "--lang", "-1"}, false, -1},
      {{"/start", "--lang", "1", "--lang", "2"}, false, -1},
      {{"/start", "--fd", "3", "--fd", "4"}, false, -1},
  };
  for (const Case& c : cases) {
    // language starts at -2, so a case without --lang shows that the parser writes -1 itself.
    int fd = -1, language = -2;
    EXPECT_EQ(ParseSlidomatArgs(c.args, fd, language), c.ok) << ::testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(fd, c.fd);
      EXPECT_EQ(language, c.language);
    }
    // The two-argument form must accept and refuse the same lines.
    int plain = -1;
    EXPECT_EQ(ParseSlidomatArgs(c.args, plain), c.ok);
  }
}

TEST(SlideProtocol, HeaderIsLittleEndianSixteenBytes) {
  // Data 0x01020304 appears with its bytes reversed after the message and command words, and the
  // entry -1 appears as four 0xFF bytes: little-endian, two's complement.
  const std::string m = EncodePlayOrder({1, -1}, 0x01020304);
  ASSERT_EQ(m.size(), kHeaderSize + 8);
  const std::string expected("\x4A\0\0\0\x01\0\0\0\x04\x03\x02\x01\x08\0\0\0\x01\0\0\0\xFF\xFF\xFF\xFF", 24);
  EXPECT_EQ(m, expected);
  std::vector<int> order;
  ASSERT_TRUE(DecodePlayOrder(std::string_view(m).substr(kHeaderSize), order));
  EXPECT_EQ(order, (std::vector<int>{1, -1}));
}

TEST(SlideProtocol, FrameReplyShapes) {
  struct Case {
    TMessageHeader header;
    bool ok;
    int width, height;
  };
  // A shape is accepted when Size is Data x 4 x a whole number of rows, 1 to 8192. For example,
  // 400 bytes at width 10 is 10 rows, while 401 leaves a partial row. The last case has a width
  // far past kMaxFrameSide.
  const Case cases[] = {
      {{smCopyData, 0, 1280, 1280 * 720 * 4}, true, 1280, 720},
      {{smCopyData, 0, 10, 400}, true, 10, 10},
      {{smCopyData, 0, 0, 400}, false, 0, 0},          // width 0
      {{smCopyData, 0, 10, 401}, false, 0, 0},         // not whole rows
      {{smCopyData, 0, 10, 0}, false, 0, 0},           // no rows
      {{smCopyData, 0, 8193, 8193 * 4}, false, 0, 0},  // too wide
      {{smCopyData, 0, 1, 8193 * 4}, false, 0, 0},     // too high
      {{smSlideRequest, 0, 10, 400}, false, 0, 0},     // not a frame
      {{smCopyData, 0, 0xFFFFFFFFu, 0xFFFFFFFCu}, false, 0, 0},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(DecodeFrameReply(c.header, w, h), c.ok) << c.header.Data << " " << c.header.Size;
    if (c.ok) {
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    }
  }
}

TEST(SlideClient, FrameHeightsRoundHalfToEven) {
  struct Case {
    int width, proportion, height;
  };
  // Halves round to the even neighbour, as the inline notes trace; code 9 is unknown and falls
  // back to the first case's proportion.
  const Case cases[] = {
      {1280, 0, 960}, {640, 1, 512},  {1280, 2, 720}, {1280, 3, 800},
      {1280, 4, 768}, {1000, 5, 666}, {2, 0, 2},  // 1.5 -> 2
      {6, 0, 4},                                  // 4.5 -> 4
      {10, 0, 8},                                 // 7.5 -> 8
      {8, 2, 4},                                  // 4.5 -> 4
      {24, 2, 14},                                // 13.5 -> 14
      {4, 3, 2},                                  // 2.5 -> 2
      {12, 3, 8},                                 // 7.5 -> 8
      {756, 5, 503},                              // 503.496: 0.666, not two thirds
      {100, 9, 75},                               // unknown code: 4:3
  };
  for (const Case& c : cases)
    EXPECT_EQ(SlideFrameHeight(c.width, c.proportion), c.height) << c.width << " " << c.proportion;
}

// --- the client, with servers in this process

// Serves each launch from a thread; a server may be told to fail after some frames or to
// answer with bytes of the test's choosing.
class TThreadLauncher : public ISlideServerLauncher {
 public:
  // Frames the server answers before it drops the connection, per launch (-1: all).
  std::vector<int> FramesBeforeDeath;
  // Launches that fail outright from this one on (-1: none).
  int FailFrom = -1;
  // When set, every server answers every request with these bytes and nothing else, and
  // keeps the project text it was sent.
  std::string Reply;
  std::string Project() {
    std::lock_guard lock(mutex_);
    return project_;
  }
  int Launches = 0;

  ~TThreadLauncher() override { Reap(); }

  // Each launch gets a fresh socketpair: one end goes to a thread, the other is returned as the
  // editor's descriptor. thread_ holds one thread, and assigning to it while it is still joinable
  // calls std::terminate, so the previous launch must have been reaped.
  int Launch(std::string& error) override {
    const int n = Launches++;
    if (FailFrom >= 0 && n >= FailFrom) {
      error = "no such program";
      return -1;
    }
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const int limit = n < int(FramesBeforeDeath.size()) ? FramesBeforeDeath[n] : -1;
    // Reply is captured by value, so changing it later does not reach a running server.
    thread_ = std::thread([this, fd = sv[1], limit, bad = Reply] {
      if (!bad.empty()) {
        std::uint8_t raw[kHeaderSize];
        TFdChannel ch(fd);
        while (ch.ReadExact(raw, sizeof raw)) {
          const TMessageHeader h = DecodeHeader(raw);
          // Project texts under 1 MiB are kept for inspection, and every other payload is skipped.
          if (h.Message == smCopyData && h.Command == ssProject && h.Size < (1u << 20)) {
            std::string text(h.Size, '\0');
            if (!ch.ReadExact(text.data(), h.Size)) break;
            std::lock_guard lock(mutex_);
            project_ = text;
          } else if (!ch.Skip(h.Size)) {
            break;
          }
          // Every request, whatever its payload, gets the same bytes; a failed write ends this
          // fake server.
          if (h.Message == smSlideRequest && !ch.WriteAll(bad.data(), bad.size())) break;
        }
      } else {
        // A limit of -1 lets the real server answer every request.
        TLimitedChannel ch(fd, limit);
        TSlidomatForm form(ch, std::make_unique<TModelFrames>());
        form.Run();
      }
      ::close(fd);
    });
    return sv[0];
  }
  void Reap() override {
    if (thread_.joinable()) thread_.join();
  }

 private:
  // A socket that breaks after a number of frame replies (two writes each).
  class TLimitedChannel : public TFdChannel {
   public:
    // Each reply is a header write and a pixel write, hence 2 x frames; for example, 2 frames
    // allow 4 writes. After that every write fails, which ends the server as a broken socket
    // would.
    TLimitedChannel(int fd, int frames) : TFdChannel(fd), writesLeft_(frames < 0 ? -1 : 2 * frames) {}
    bool WriteAll(const void* data, std::size_t size) override {
      if (writesLeft_ == 0) return false;
      if (writesLeft_ > 0) --writesLeft_;
      return TFdChannel::WriteAll(data, size);
    }

   private:
    int writesLeft_;
  };
  std::thread thread_;
  std::mutex mutex_;
  std::string project_;
};

struct ClientFixture {
  TRecordingNotifier notifier;
  std::unique_ptr<TSlideShow> show;
  TThreadLauncher* launcher = nullptr;
  std::unique_ptr<TStorageImages> client;

  ClientFixture(int slides, int eventEndShow, int proportion = 0) {
    show = MakeShow(slides, eventEndShow, proportion);
    auto l = std::make_unique<TThreadLauncher>();
    launcher = l.get();
    client = std::make_unique<TStorageImages>(*show, std::move(l));
    client->FrameWidth = 24;
    client->TimeoutMs = 5000;
  }
  int Next() {
    TBitmap32 frame;
    // -3 marks a failed NextSlide, apart from SlideOf's -1 and -2.
    if (!client->NextSlide(frame)) return -3;
    return SlideOf(frame);
  }
};

TEST(SlideClient, FramesOfTheOrderAtThePreviewSize) {
  ClientFixture f(3, 0, 2);
  f.client->FrameWidth = 24;
  // Start position 1 in {2, 0, 1} makes the frames 0 and 1, then the empty frame, since this show
  // does not repeat.
  ASSERT_TRUE(f.client->Start({2, 0, 1}, 1));
  TBitmap32 frame;
  ASSERT_TRUE(f.client->NextSlide(frame));
  EXPECT_EQ(SlideOf(frame), 0);
  EXPECT_EQ(frame.Width(), 24);
  EXPECT_EQ(frame.Height(), 14);  // 13.5 -> 14
  EXPECT_EQ(f.Next(), 1);
  EXPECT_EQ(f.Next(), -1);
  EXPECT_TRUE(f.notifier.messages.empty());
  EXPECT_EQ(f.launcher->Launches, 1);
}

TEST(SlideClient, DeadServerIsRestartedOnceAtTheFrameThatWasDue) {
  ClientFixture f(3, 1);
  // The first server answers 2 frames and the second 3; later launches have no limit.
  f.launcher->FramesBeforeDeath = {2, 3};
  ASSERT_TRUE(f.client->Start({0, 1, 2}, 0));
  // Two frames, then the first server dies; the second starts at the third frame and wraps.
  for (int expected : {0, 1, 2, 0, 1}) EXPECT_EQ(f.Next(), expected);
  EXPECT_EQ(f.launcher->Launches, 2);
  EXPECT_TRUE(f.notifier.messages.empty());
  // The second dies after three; the third server carries on at the sixth frame.
  EXPECT_EQ(f.Next(), 2);
  EXPECT_EQ(f.launcher->Launches, 3);
}

TEST(SlideClient, ServerThatCannotBeStartedAgainIsReportedOnce) {
  ClientFixture f(3, 0);
  // The first server dies after one frame, and every launch from the second on fails.
  f.launcher->FramesBeforeDeath = {1};
  f.launcher->FailFrom = 1;
  ASSERT_TRUE(f.client->Start({0, 1, 2}, 0));
  EXPECT_EQ(f.Next(), 0);
  EXPECT_EQ(f.Next(), -3);
  EXPECT_TRUE(f.client->Lost());
  ASSERT_EQ(f.notifier.messages.size(), 1u);
  EXPECT_NE(f.notifier.messages[0].find("Slidomat module not found."), std::string::npos);
  EXPECT_EQ(f.notifier.flags, std::vector<int>{MB_ICONWARNING});
  // The loss is reported once; later calls fail without a second message.
  EXPECT_EQ(f.Next(), -3);
  EXPECT_EQ(f.notifier.messages.size(), 1u);
}

// The preview's way: no waiting; the reader's news say when to ask again.
TEST(SlideClient, TakingWithoutWaitingFollowsTheReadersNews) {
  struct TCase {
    const char* name;
    std::vector<int> framesBeforeDeath;
    int failFrom;
    std::vector<int> expected;  // slide of each frame taken; -3 where the client gives up
  };
  const TCase cases[] = {
      {"healthy server", {}, -1, {0, 1, 2, -1}},
      {"server dies once and is restarted at the frame due", {2}, -1, {0, 1, 2, -1}},
      {"server dies and cannot be started again", {1}, 1, {0, -3}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the client, so that they outlive its reader thread, which reports news
    // until the client ends.
    std::mutex m;
    std::condition_variable cv;
    int news = 0;
    ClientFixture f(3, 0);
    f.launcher->FramesBeforeDeath = c.framesBeforeDeath;
    f.launcher->FailFrom = c.failFrom;
    f.client->OnFrameReady = [&] {
      std::lock_guard g(m);
      ++news;
      cv.notify_all();
    };
    ASSERT_TRUE(f.client->Start({0, 1, 2}, 0));
    std::vector<int> got;
    // seen is read before TryNextSlide, so news that arrives during the call still ends the wait
    // below.
    while (got.size() < c.expected.size()) {
      int seen;
      {
        std::lock_guard g(m);
        seen = news;
      }
      TBitmap32 frame;
      const auto r = f.client->TryNextSlide(frame);
      if (r == TStorageImages::TTake::Ready) {
        got.push_back(SlideOf(frame));
      } else if (r == TStorageImages::TTake::Failed) {
        got.push_back(-3);
        break;
      } else {
        // Pending: the next piece of news comes without being asked for.
        std::unique_lock g(m);
        // test::kHungAfter bounds the wait, so a missing notification fails the test instead of
        // hanging it.
        ASSERT_TRUE(cv.wait_for(g, test::kHungAfter, [&] { return news > seen; }));
      }
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(f.notifier.messages.size(), c.failFrom >= 0 ? 1u : 0u);
  }
}

TEST(SlideClient, MissingServerProgramIsReportedAtStart) {
  TRecordingNotifier notifier;
  auto show = MakeShow(1, 0);
  TStorageImages client(*show, std::make_unique<TChildServerLauncher>("/nonexistent/slidomat"));
  // Start fails when the program cannot be launched, and one message is recorded.
  EXPECT_FALSE(client.Start({0}, 0));
  EXPECT_EQ(notifier.messages.size(), 1u);
  TBitmap32 frame;
  EXPECT_FALSE(client.NextSlide(frame));
}

TEST(SlideClient, BadRepliesAreErrorsNotCrashes) {
  // 24 bytes is a 3 x 2 frame at 4 bytes a pixel.
  const std::string frameOf3x2(24, '\x7f');
  const std::string replies[] = {
      Header(smCopyData, 0, 0, 400) + std::string(400, '\0'),         // width 0
      Header(smCopyData, 0, 10, 401) + std::string(401, '\0'),        // not width x height x 4
      Header(smCopyData, 0, 10, 0),                                   // no rows
      Header(smCopyData, 0, 9000, 9000 * 4) + std::string(36000, 0),  // too wide
      Header(smCopyData, 0, 3, 24) + frameOf3x2.substr(0, 10),        // short read
      Header(0x1234, 0, 3, 24) + frameOf3x2,                          // not a frame
      std::string("\x4A\0\0", 3),                                     // header cut short
  };
  for (const std::string& reply : replies) {
    ClientFixture f(3, 0);
    // A short timeout, so the cases that never complete a frame fail quickly.
    f.client->TimeoutMs = 300;
    f.launcher->Reply = reply;
    ASSERT_TRUE(f.client->Start({0, 1, 2}, 0));
    EXPECT_EQ(f.Next(), -3);
    EXPECT_EQ(f.launcher->Launches, 2);  // one restart, then the loss is reported
    EXPECT_EQ(f.notifier.messages.size(), 1u);
  }
}

TEST(SlideClient, ProjectTextForTheServerCarriesNoPassword) {
  TRecordingNotifier notifier;
  auto show = MakeShow(2, 0);
  show->SetPassword("secret word");
  const std::string stored = show->Password;
  ASSERT_FALSE(stored.empty());
  auto owned = std::make_unique<TThreadLauncher>();
  TThreadLauncher* launcher = owned.get();
  // The fake server stores the project before reading the request that follows it in the stream,
  // so once NextSlide has a frame, Project() holds the text that was sent.
  launcher->Reply = Header(smCopyData, 0, 10, 400) + std::string(400, '\0');  // an empty frame
  TStorageImages client(*show, std::move(owned));
  ASSERT_TRUE(client.Start({0, 1}, 0));
  TBitmap32 frame;
  ASSERT_TRUE(client.NextSlide(frame));
  const std::string sent = launcher->Project();
  EXPECT_NE(sent.find("<LumetraProject"), std::string::npos);
  EXPECT_EQ(sent.find(stored), std::string::npos);
  EXPECT_NE(show->SaveToXmlText(xmProject).find(stored), std::string::npos);  // the file keeps it
}

// --- the real program

TEST(SlidomatProcess, ServesFramesAndEndsWhenTheEditorsEndCloses) {
  TChildServerLauncher launcher;
  std::string error;
  // The real program as a child process.
  const int fd = launcher.Launch(error);
  ASSERT_GE(fd, 0) << error;
  const pid_t pid = launcher.Pid();
  const std::string setup = SetupMessages(64, 48, {2, 0, 1}, 0, ProjectText(3, 0));
  ASSERT_EQ(WriteAll(fd, setup.data(), setup.size()), TIoResult::Ok);
  for (int expected : {2, 0, 1}) {
    TBitmap32 frame;
    ASSERT_TRUE(FetchSlideFrame(fd, 20000, frame, error)) << error;
    EXPECT_EQ(SlideOf(frame), expected);
    EXPECT_EQ(frame.Width(), 64);
  }
  // Nothing the server holds reaches a program it starts (the picture reader parses untrusted
  // files): its socket included, every descriptor above the standard three is close-on-exec,
  // and it got none of ours but its socket.
  std::vector<int> open;
  // Reads each open descriptor's flags from /proc; the flags value is octal, so it is parsed in
  // base 8 and tested for O_CLOEXEC.
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo")) {
    const int n = std::stoi(e.path().filename().string());
    if (n < 3) continue;
    open.push_back(n);
    std::ifstream info(e.path());
    std::string key, flags;
    // Skips key and value pairs until the flags line.
    while (info >> key >> flags && key != "flags:") {
    }
    ASSERT_EQ(key, "flags:");
    EXPECT_NE(std::stoul(flags, nullptr, 8) & O_CLOEXEC, 0u) << "descriptor " << n << " of slidomat";
  }
  // Descriptor 3, the parser's default socket, must be among those open.
  EXPECT_NE(std::find(open.begin(), open.end(), 3), open.end());
  // The editor's end closes without a word (as when the editor dies): the server ends.
  const auto closed = std::chrono::steady_clock::now();
  ::close(fd);
  int status = 0;
  pid_t r = 0;
  // Polls every 5 ms up to test::kHungAfter; the server must exit by itself with status 0 once its
  // input ends.
  while ((r = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() - closed < test::kHungAfter)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(r, pid) << "slidomat still runs long after the editor's end closed";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The placeholder of a missing picture is text drawn into the frame: the server draws it in the
// editor's interface language, as the editor itself would.
TEST(SlidomatProcess, DrawsTheMissingPicturePlaceholderInTheEditorsLanguage) {
  // Points the language data at the source tree for this process and, through the environment, for
  // the child.
  const test::TScopedEnvironment data{{"LUMETRA_DATA_DIR", std::string(LUMETRA_SOURCE_DIR) + "/data"}};
  TSlideShow show;
  auto slide = std::make_unique<TSlide>();
  auto picture = std::make_unique<TImageObject>();
  picture->FileName = "/nonexistent/folder/holiday.jpg";
  picture->Stretch = true;
  slide->AddObject(std::move(picture));
  show.AddSlide(std::move(slide));
  const std::string setup = SetupMessages(160, 120, {0}, 0, show.SaveToXmlText(xmProject));
  const auto drawnHere = [&setup] {
    SocketServer here;
    here.Send(setup);
    EXPECT_TRUE(here.form->RunUntilIdle());
    return here.Request();
  };
  LoadLanguage(LANG_RUSSIAN);
  const TBitmap32 russian = drawnHere();
  LoadLanguage(LANG_ENGLISH);
  const TBitmap32 english = drawnHere();
  ASSERT_EQ(english.Width(), 160);
  // The two languages must draw different placeholders, or the comparison at the end proves
  // nothing.
  ASSERT_FALSE(english == russian) << "the placeholder shows no text";

  TChildServerLauncher launcher;
  std::string error;
  const int fd = launcher.Launch(error);
  // Russian is loaded only after the launch, so the child is expected to draw in English, the
  // language in force when it started.
  LoadLanguage(LANG_RUSSIAN);
  ASSERT_GE(fd, 0) << error;
  ASSERT_EQ(WriteAll(fd, setup.data(), setup.size()), TIoResult::Ok);
  TBitmap32 served;
  ASSERT_TRUE(FetchSlideFrame(fd, 20000, served, error)) << error;
  ::close(fd);
  EXPECT_TRUE(served == english) << "the server drew the placeholder in another language";
}

}  // namespace
}  // namespace lumetra
