/*
 * Checks the video output presets. It covers frame rate text read into exact fractions, codec
 * names mapped to encoder names and back, AVI heights that follow the screen proportion, and the
 * preset lists with their user entries. It also checks the encoder setup resolved from a preset:
 * its container, DVD settings, profiles, even sizes and substitutions. Descriptions must come only
 * from the language texts; TScopedLocalizedTexts swaps the texts that a TVideo built in its scope
 * reads.
 */
#include <gtest/gtest.h>

#include "converter/VideoEncoder.h"
#include "converter/vx_video.h"
#include "core/lang/NamedTexts.h"

namespace lumetra {
namespace {

TEST(FrameRateToRational, NtscFractionsAndWholeNumbers) {
  const struct {
    const char* text;
    TRational want;
  } cases[] = {
      {"23.98", {24000, 1001}},
      {"29.97", {30000, 1001}},
      {"59.94", {60000, 1001}},
      {"24.00", {24, 1}},
      {"15.00", {15, 1}},
      {"25.00", {25, 1}},
      {"30.00", {30, 1}},
      {"60.00", {60, 1}},
      {"50", {50, 1}},
      {"7.50", {7, 1}},
      {"5", {5, 1}},
      {"ab", {0, 1}},
      {"", {0, 1}},
      {"x5", {0, 1}},
  };
  // The three NTSC rates map to their 1001 fractions; other text keeps its whole part, so 7.50
  // gives 7, and text with no leading number gives 0/1.
  for (const auto& c : cases) EXPECT_EQ(FrameRateToRational(c.text), c.want) << c.text;
}

// A preset reads its rate once, from the text it shows; the encoder, the frame count and the
// DVD menu use the fraction. Text that is no rate gives no rate, which the encoder refuses.
TEST(PresetFrameRate, ReadOnceFromItsText) {
  const struct {
    const char* text;
    TRational want;
  } cases[] = {
      {"29.97", {30000, 1001}}, {"23.98", {24000, 1001}}, {"25.00", {25, 1}}, {"15.00", {15, 1}},
      {"7.50", {7, 1}},         {"xx", {0, 1}},           {"", {0, 1}},       {"x5", {0, 1}},
      {"-5", {-5, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from the first AVI preset and changes only its rate.
    TVideoOutputOptions o = TVideo().GetPreset(okAvi, 0);
    // SetFrameRate stores the text in both FrameRate and FrameRateText and sets Rate from it, so
    // all three agree.
    o.SetFrameRate(c.text);
    EXPECT_EQ(o.FrameRate, c.text);
    EXPECT_EQ(o.FrameRateText, c.text);
    EXPECT_EQ(o.Rate, c.want);
    // A zero or negative numerator, as from -5, makes ResolveEncoderSetup throw EEncoderError.
    if (c.want.Numerator > 0) {
      EXPECT_EQ(ResolveEncoderSetup(o, false).FrameRate, c.want);
    } else {
      EXPECT_THROW(ResolveEncoderSetup(o, false), EEncoderError);
    }
  }

  // Every built-in preset carries the rate of its text.
  const TVideo v;
  for (const int kind : {okAvi, okHD, okDVD, okWeb, okApple, okMobile, okPSP, okVimeo})
    for (int i = 0; i < v.PresetCount(kind); ++i) {
      const TVideoOutputOptions p = v.GetPreset(kind, i);
      SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(i));
      // Rate must equal a fresh parse of the shown text, so the fraction and the text cannot drift
      // apart.
      EXPECT_EQ(p.Rate, FrameRateToRational(p.FrameRate));
      EXPECT_EQ(p.FrameRateText, p.FrameRate);
      // The DVD list's user entry stays empty until the settings page fills it.
      if (!(kind == okDVD && i == v.PresetCount(kind) - 1)) {
        EXPECT_GT(p.Rate.Numerator, 0);
      }
    }
}

TEST(CodecNames, EncoderTableAndBack) {
  // Names match whatever their case; DivX and MPEG4 both give the mpeg4 encoder.
  EXPECT_EQ(CodecNameToEncoder("DivX"), "mpeg4");
  EXPECT_EQ(CodecNameToEncoder("xvid"), "libxvid");
  EXPECT_EQ(CodecNameToEncoder("h.264"), "libx264");
  EXPECT_EQ(CodecNameToEncoder("MP3"), "libmp3lame");
  EXPECT_EQ(CodecNameToEncoder("AAC"), "libfaac");
  EXPECT_EQ(CodecNameToEncoder("OGG"), "libvorbis");
  EXPECT_EQ(CodecNameToEncoder("FLAC"), "flac");
  EXPECT_EQ(CodecNameToEncoder("MPEG4"), "mpeg4");
  EXPECT_EQ(CodecNameToEncoder("H.263"), "h263");
  EXPECT_EQ(CodecNameToEncoder("MpEg"), "mpeg");
  // A name not in the table gives an empty encoder name.
  EXPECT_EQ(CodecNameToEncoder("Theora"), "");

  TOutputOptions o;
  o.VideoCodec = "mpeg4";
  o.VideoTag = "DIVX";
  // Going back, mpeg4 reads as DivX only with the DIVX tag; without it, it reads as MPEG4.
  EXPECT_EQ(PresetCodecName(o), "DivX");
  o.VideoTag.clear();
  EXPECT_EQ(PresetCodecName(o), "MPEG4");
  o.VideoCodec = "libxvid";
  EXPECT_EQ(PresetCodecName(o), "XviD");
  o.VideoCodec = "libx264";
  EXPECT_EQ(PresetCodecName(o), "H.264");
  o.VideoCodec = "h263";
  EXPECT_EQ(PresetCodecName(o), "H.263");
  o.VideoCodec.clear();
  EXPECT_EQ(PresetCodecName(o), "");
  o.Target = tgDVD;
  // With no codec, a DVD target still names MPEG, while other targets give an empty name.
  EXPECT_EQ(PresetCodecName(o), "MPEG");
}

TEST(AviHeights, FollowTheScreenProportion) {
  // TVideo(0) and LoadPresets(2) give different sets of AVI heights, as the checks below show.
  TVideo v(0);
  EXPECT_EQ(v.GetPreset(okAvi, 0).FrameHeight, 574);
  EXPECT_EQ(v.GetPreset(okAvi, 1).FrameHeight, 480);
  EXPECT_EQ(v.GetPreset(okAvi, 2).FrameHeight, 360);
  v.LoadPresets(2);
  EXPECT_EQ(v.GetPreset(okAvi, 3).FrameHeight, 426);
  EXPECT_EQ(v.GetPreset(okAvi, 7).FrameHeight, 360);
  EXPECT_EQ(v.GetPreset(okAvi, 8).FrameHeight, 276);
  // The user entry keeps its own size.
  EXPECT_EQ(v.GetPreset(okAvi, 9).FrameHeight, 480);
  for (int p = 0; p < 6; ++p)
    for (int w : {480, 640, 756}) EXPECT_EQ(AviFrameHeight(w, p) % 2, 0) << w << " " << p;
  EXPECT_EQ(AviFrameHeight(756, 5), 510);  // 0.666 exactly: 503.496 -> 503, plus 503 mod 8
}

TEST(Presets, ListsAndTheirEntries) {
  TVideo v;
  EXPECT_EQ(v.PresetCount(okAvi), 10);
  EXPECT_EQ(v.PresetCount(okDevices), 10);  // no list of its own
  EXPECT_EQ(v.PresetCount(okHD), 10);
  EXPECT_EQ(v.PresetCount(okDVD), 7);
  EXPECT_EQ(v.PresetCount(okWeb), 4);
  EXPECT_EQ(v.PresetCount(okApple), 5);
  EXPECT_EQ(v.PresetCount(okMobile), 8);
  EXPECT_EQ(v.PresetCount(okPSP), 1);
  EXPECT_EQ(v.PresetCount(okVimeo), 4);

  // Entry 1 of the HD list is 1080p at 4.5 Mbit/s, with AAC asked through libfaac.
  const auto hd = v.GetPreset(okHD, 1);
  EXPECT_EQ(hd.FrameWidth, 1920);
  EXPECT_EQ(hd.FrameHeight, 1080);
  EXPECT_EQ(hd.VideoBitrate, 4500000);
  EXPECT_EQ(hd.AudioBitrate, 192000);
  EXPECT_EQ(hd.AudioSampleRate, 44100);
  EXPECT_EQ(hd.AudioCodec, "libfaac");
  EXPECT_EQ(hd.VideoPreset, kX264DefaultPreset);
  EXPECT_EQ(hd.Description, CAPTION_MEMO_HD_1080);

  const auto divx = v.GetPreset(okAvi, 4);
  EXPECT_EQ(divx.VideoCodec, "mpeg4");
  EXPECT_EQ(divx.VideoTag, "DIVX");
  EXPECT_EQ(divx.FrameRate, "29.97");
  EXPECT_EQ(divx.Description, CAPTION_MEMO_DIVX_1 + CAPTION_MEMO_DIVX_2);

  const auto pal = v.GetPreset(okDVD, 0);
  EXPECT_EQ(pal.Target, tgDVD);
  EXPECT_EQ(pal.Norm, nmPAL);
  EXPECT_EQ(pal.SecondNorm, nmPAL);
  EXPECT_EQ(pal.AudioCodec, "mp2");
  EXPECT_EQ(pal.MinRate, 5000000);
  // The DVD preset names no codec; ResolveEncoderSetup picks mpeg2video for the DVD target, as
  // checked below.
  EXPECT_EQ(pal.VideoCodec, "");
  const auto ntsc = v.GetPreset(okDVD, 3);
  EXPECT_EQ(ntsc.AudioCodec, "ac3");
  EXPECT_EQ(ntsc.MinRate, 7000000);
  EXPECT_EQ(ntsc.FrameRate, "29.97");
  EXPECT_EQ(ntsc.Rate, (TRational{30000, 1001}));
  EXPECT_EQ(v.GetPreset(okDVD, 6).FrameWidth, 0);  // the DVD user entry stays empty

  for (int i = 4; i <= 6; ++i) {
    const auto g = v.GetPreset(okMobile, i);
    EXPECT_EQ(g.VideoCodec, "h263");
    EXPECT_EQ(g.AudioBitrate, 12200);
    EXPECT_EQ(g.AudioChannels, 1);
    EXPECT_EQ(g.AudioSampleRate, 8000);
  }
  EXPECT_EQ(v.GetPreset(okMobile, 7).Description,
            CAPTION_MEMO_USER_VIDEO_1 + "\r\n" + CAPTION_MEMO_USER_VIDEO_2);
  // PSP's single record answers any index, unlike AVI, where 10 and -1 throw out_of_range.
  EXPECT_EQ(v.GetPreset(okPSP, 42).Description, "PSP Video");  // PSP has one record
  EXPECT_EQ(v.GetPreset(okApple, 2).Description,
            "Видео размером 960x640 точек для iPhone 4. Соотношение сторон 15:10.");
  EXPECT_THROW(v.GetPreset(okAvi, 10), std::out_of_range);
  EXPECT_THROW(v.GetPreset(okAvi, -1), std::out_of_range);
}

TEST(Presets, UserPresetIsTheLastEntry) {
  TVideo v;
  auto o = v.GetPreset(okWeb, 0);
  o.VideoBitrate = 777000;
  v.SetUserPreset(okWeb, o);
  // The user preset becomes the last of the four Web entries and leaves entry 0 at its 1000000
  // bit/s.
  EXPECT_EQ(v.GetPreset(okWeb, 3).VideoBitrate, 777000);
  EXPECT_EQ(v.GetPreset(okWeb, 0).VideoBitrate, 1000000);
  o.OutputKind = okAvi;
  v.SetUserPreset(okPSP, o);
  // Storing under PSP forces the kind to okPSP whatever the options said; with one record, PSP's
  // user entry is entry 0.
  EXPECT_EQ(v.GetPreset(okPSP, 0).OutputKind, okPSP);
}

TEST(EncoderSetup, ContainerByOutputTypeNotSuffix) {
  TVideo v;
  const struct {
    int kind, index;
    const char* muxer;
  } cases[] = {{okAvi, 0, "avi"},   {okDevices, 0, "avi"}, {okHD, 0, "mp4"},     {okWeb, 0, "mp4"},
               {okVimeo, 0, "mp4"}, {okApple, 0, "mp4"},   {okMobile, 0, "mp4"}, {okMobile, 5, "3gp"},
               {okPSP, 0, "psp"},   {okDVD, 0, "dvd"}};
  for (const auto& c : cases) {
    auto o = v.GetPreset(c.kind, c.index);
    // The muxer follows OutputKind alone, so mobile entry 5 gets 3gp while entry 0 gets mp4.
    o.OutputKind = c.kind;
    EXPECT_EQ(ResolveEncoderSetup(o, true).Muxer, c.muxer) << c.kind << "/" << c.index;
  }
}

TEST(EncoderSetup, DvdTargetDoesWhatTheToolDid) {
  TVideo v;
  const auto pal = ResolveEncoderSetup(v.GetPreset(okDVD, 0), true);
  EXPECT_EQ(pal.VideoEncoder, "mpeg2video");
  EXPECT_EQ(pal.Width, 720);
  EXPECT_EQ(pal.Height, 576);
  EXPECT_EQ(pal.FrameRate, (TRational{25, 1}));
  // PAL uses GOP 15 at 25 fps; NTSC below uses 18 at about 29.97.
  EXPECT_EQ(pal.Gop, 15);
  EXPECT_EQ(pal.BufferSize, 1835008);
  EXPECT_EQ(pal.MaxRate, 9000000);
  EXPECT_EQ(pal.MinRate, 5000000);
  EXPECT_EQ(pal.PacketSize, 2048);
  EXPECT_EQ(pal.MuxRate, 10080000);
  EXPECT_EQ(pal.AudioEncoder, "mp2");
  EXPECT_EQ(pal.SampleRate, 48000);
  // 720x536 is a 4:3 picture: 720x576 pixels of 16:15.
  EXPECT_EQ(pal.SampleAspect, (TRational{16, 15}));

  const auto ntsc = ResolveEncoderSetup(v.GetPreset(okDVD, 4), true);
  EXPECT_EQ(ntsc.Height, 480);
  EXPECT_EQ(ntsc.FrameRate, (TRational{30000, 1001}));
  EXPECT_EQ(ntsc.Gop, 18);
  EXPECT_EQ(ntsc.AudioEncoder, "ac3");
  // 720x408 is nearer 16:9: 720x480 pixels of 32:27.
  EXPECT_EQ(ntsc.SampleAspect, (TRational{32, 27}));
}

TEST(EncoderSetup, ProfilesEvenSizesAndSubstitutes) {
  TVideo v;
  const auto hd = ResolveEncoderSetup(v.GetPreset(okHD, 0), true);
  EXPECT_EQ(hd.X264Profile, "high");
  EXPECT_TRUE(hd.HighDefinition);
  EXPECT_EQ(hd.AudioEncoder, "aac");
  // The libfaac that the HD preset asks for is replaced by aac, and the swap is recorded as text
  // in Substitutions.
  ASSERT_EQ(hd.Substitutions.size(), 1u);
  EXPECT_EQ(hd.Substitutions[0], "libfaac -> aac");
  EXPECT_EQ(ResolveEncoderSetup(v.GetPreset(okApple, 0), true).X264Profile, "baseline");
  EXPECT_EQ(ResolveEncoderSetup(v.GetPreset(okPSP, 0), true).X264Profile, "baseline");

  auto odd = v.GetPreset(okWeb, 0);
  odd.FrameWidth = 321;
  odd.FrameHeight = 241;
  // Odd sizes are rounded down to even, 321 by 241 to 320 by 240; with false as the second
  // argument, no audio encoder is set.
  const auto s = ResolveEncoderSetup(odd, false);
  EXPECT_EQ(s.Width, 320);
  EXPECT_EQ(s.Height, 240);
  EXPECT_EQ(s.AudioEncoder, "");

  // 3GP sound: AMR-NB from libavcodec-extra.
  const auto g = ResolveEncoderSetup(v.GetPreset(okMobile, 4), true);
  EXPECT_EQ(g.AudioEncoder, "libopencore_amrnb");
  EXPECT_EQ(g.Channels, 1);
  EXPECT_EQ(g.SampleRate, 8000);

  auto bad = v.GetPreset(okAvi, 0);
  bad.SetFrameRate("xx");
  // An unreadable rate and an unknown video codec both make the setup throw EEncoderError.
  EXPECT_THROW(ResolveEncoderSetup(bad, true), EEncoderError);
  bad = v.GetPreset(okAvi, 0);
  bad.VideoCodec = "nosuchcodec";
  EXPECT_THROW(ResolveEncoderSetup(bad, true), EEncoderError);
}

TEST(Presets, DescriptionsFollowTheLanguage) {
  TLocalizedTexts texts = Texts();
  texts.Set("CAPTION_MEMO_IPOD", "iPod video");
  const TScopedLocalizedTexts use(texts);
  // The override is seen because the TVideo is built while the scoped texts are in force.
  EXPECT_EQ(TVideo().GetPreset(okApple, 0).Description, "iPod video");
}

// Every preset's description is made of language texts only: with each description text set to
// its own key, nothing else is left in any description of any output type.
TEST(Presets, EveryDescriptionComesFromTheLanguageFile) {
  TLocalizedTexts texts = Texts();
  // Each description key is set to its own name in angle brackets, and Set must report success for
  // every one.
  for (const char* key :
       {"CAPTION_MEMO_XVID_1",       "CAPTION_MEMO_XVID_2",       "CAPTION_MEMO_DIVX_1",
        "CAPTION_MEMO_DIVX_2",       "CAPTION_MEMO_X264_1",       "CAPTION_MEMO_X264_2",
        "CAPTION_MEMO_HD_1080",      "CAPTION_MEMO_HD_7201",      "CAPTION_MEMO_HD_7202",
        "CAPTION_MEMO_YOU_TUBE_1",   "CAPTION_MEMO_YOU_TUBE_2",   "CAPTION_MEMO_YOU_TUBE_3",
        "CAPTION_MEMO_USER_VIDEO_1", "CAPTION_MEMO_USER_VIDEO_2", "CAPTION_MEMO_IPOD",
        "CAPTION_MEMO_IPHONE",       "CAPTION_MEMO_IPHONE_4",     "CAPTION_MEMO_IPAD",
        "CAPTION_MEMO_PSP",          "CAPTION_MEMO_PHONE_176",    "CAPTION_MEMO_PHONE_320",
        "CAPTION_MEMO_PHONE_320_2",  "CAPTION_MEMO_PHONE_640",    "CAPTION_MEMO_DVD_1",
        "CAPTION_MEMO_DVD_2",        "CAPTION_MEMO_DVD_3",        "CAPTION_MEMO_3GP_128",
        "CAPTION_MEMO_3GP_176",      "CAPTION_MEMO_3GP_352",      "CAPTION_MEMO_YOU_VIMEO_1",
        "CAPTION_MEMO_YOU_VIMEO_2",  "CAPTION_MEMO_YOU_VIMEO_3"})
    EXPECT_TRUE(texts.Set(key, std::string("<") + key + ">")) << key;
  const TScopedLocalizedTexts use(texts);
  const TVideo v;
  for (const int kind : {okAvi, okHD, okDVD, okWeb, okApple, okMobile, okPSP, okVimeo})
    for (int i = 0; i < v.PresetCount(kind); ++i) {
      const TVideoOutputOptions p = v.GetPreset(kind, i);
      if (kind == okDVD && p.FrameWidth == 0) continue;  // the DVD user entry stays empty
      std::string rest = p.Description;
      // Each bracketed key is cut out; a '<' with no closing '>' stops this preset's check.
      for (std::size_t open; (open = rest.find('<')) != std::string::npos;) {
        const std::size_t close = rest.find('>', open);
        ASSERT_NE(close, std::string::npos) << p.Description;
        rest.erase(open, close - open + 1);
      }
      // Line breaks joining two texts are removed too, leaving nothing when the description is
      // made only of texts.
      for (std::size_t crlf; (crlf = rest.find("\r\n")) != std::string::npos;) rest.erase(crlf, 2);
      EXPECT_EQ(rest, "") << "type " << kind << ", preset " << i << ": " << p.Description;
      // An empty description would pass the check above, so it is refused separately.
      EXPECT_FALSE(p.Description.empty()) << "type " << kind << ", preset " << i;
    }
}

}  // namespace
}  // namespace lumetra
