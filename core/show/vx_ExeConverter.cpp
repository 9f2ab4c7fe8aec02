#include "core/show/vx_ExeConverter.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/files/LeftOutFiles.h"
#include "core/lang/NamedTexts.h"
#include "core/model/ProjectFiles.h"
#include "core/model/vx_SlideShow.h"
#include "core/play/SlidePlay.h"
#include "core/services/Notifier.h"
#include "core/show/IconModifyUnit.h"
#include "platform/ProgramPaths.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/MusicTranscode.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/RegularFile.h"
#include "platform/pixels/Rounding.h"
#include "platform/playback/MusicDecoders.h"

namespace lumetra {
namespace {

constexpr std::int64_t kMaxIconBytes = 1048576;

std::string WithReason(const std::string& prefix, const std::string& reason) {
  return prefix + "\r\n" + reason;
}

std::string SlashEnded(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The reason of a failure without the path it names first ("path: reason"): the warning names
// the file itself.
std::string BareReason(const std::string& path, const std::string& text) {
  return text.rfind(path + ": ", 0) == 0 ? text.substr(path.size() + 2) : text;
}

// The pieces that could be read are copied whole; the rest is left out with the reason (bare, in
// *why, when asked for).
std::string CopyPiece(const std::string& path, TShowFileOutput& out, std::int64_t& startPos,
                      std::int64_t& endPos, std::string* why = nullptr) {
  const std::int64_t start = out.Position();
  try {
    out.CopyFrom(path);
  } catch (const EShowReadError& e) {
    if (why) *why = BareReason(path, e.what());
    return WithReason(MSG_ERROR_READ, e.what());
  }
  startPos = start;
  endPos = out.Position();
  return {};
}

// A track goes into the show as it is when the players' own decoders play it (MP3, Ogg Vorbis,
// FLAC and WAV, within their limits); any other goes in as Ogg Vorbis, so that it plays there as
// it does in the editor. The decoders are asked on the file's start: enough for the tags in front
// of the music (cover art) and its first frames.
bool PlayersDecode(const std::string& path) {
  constexpr std::size_t kLookedAt = 32 * 1024 * 1024;
  std::string head;
  ReadRegularFileStart(path, head, kLookedAt);
  // Unreadable (not a regular file, too): the copy reports it.
  return head.empty() ||
         player::IsPlayerMusicFormat(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
}

// A track nothing decodes is stored as it is, as before (the players skip it), and the
// transcoder's reason is given, so that the warning can say why it will not play.
std::string WriteTranscodedTrack(const std::string& path, TShowFileOutput& out, std::int64_t& startPos,
                                 std::int64_t& endPos, std::string* why) {
  std::vector<std::uint8_t> ogg;
  try {
    ogg = TranscodeToOggVorbis(path);
  } catch (const EAudioError& e) {
    const std::string copied = CopyPiece(path, out, startPos, endPos, why);
    if (!copied.empty()) return copied;
    if (why) *why = BareReason(path, e.what());
    return WithReason(MSG_ERROR_READ, e.what());
  }
  startPos = out.Position();
  out.Write(ogg.data(), ogg.size());
  endPos = out.Position();
  return {};
}

// WriteMusicTrack, with the bare reason of a failure in *why.
std::string WriteTrack(TSlideShow& show, int index, TShowFileOutput& out, std::string* why) {
  TSoundObject* track = show.GetMusic(index);
  if (track == nullptr) return "Invalid parameter while keeping track!";
  std::int64_t start = -1, end = -1;
  std::string error = PlayersDecode(track->FileName)
                          ? CopyPiece(track->FileName, out, start, end, why)
                          : WriteTranscodedTrack(track->FileName, out, start, end, why);
  show.SetMusicPositions(index, start, end);
  return error;
}

void ResetRanges(TSlideShow& show) {
  for (int i = 0; i < show.GetMusicCount(); ++i) show.SetMusicPositions(i, -1, -1);
  for (int i = 0; i < show.GetSlideCount(); ++i) {
    show.SetSlidePositions(i, -1, -1);
    show.SetMaskPositions(i, -1, -1);
  }
}

// What a written show goes without, in the converter's words: the project's files that are not
// there or not ours to read (CheckProjectFiles, looked at before the writing), the tracks that are
// no regular file, then the tracks that failed when they were written, each with its reason (a
// read that failed, or a transcoding that did: such a track is stored as it is and the players
// skip it). Each name once.
class TShowLeftOut {
 public:
  explicit TShowLeftOut(const TSlideShow& show) : check_(CheckProjectFiles(show, TProjectOutput::Show)) {
    for (const auto* list : {&check_.Missing, &check_.Denied, &check_.NotRegularMusic})
      seen_.insert(list->begin(), list->end());
  }
  void TrackFailed(const TSoundObject& track, const std::string& why) {
    const std::string& name = track.FileName;
    if (name.empty() || !seen_.insert(name).second) return;
    failed_.push_back(why.empty() ? name : name + ": " + why);
  }
  std::string Text() const {
    return LeftOutFilesText(check_.Missing, {{MSG_ACCESS_DENIED, check_.Denied},
                                             {MSG_MUSIC_NOT_IN_SHOW, check_.NotRegularMusic},
                                             {MSG_ERROR_READ, failed_}});
  }

 private:
  TProjectFileCheck check_;
  std::unordered_set<std::string> seen_;
  std::vector<std::string> failed_;
};

bool WriteShow(TSlideShow& show, const std::string& fileName, const char* stubName, std::string& error,
               const TShowWriteEnv& env, std::string* leftOut) {
  error.clear();
  if (leftOut) leftOut->clear();
  if (show.GetSlideCount() == 0) {
    error = CAPTION_COUNT_NULL;
    return false;
  }
  const std::string stub = SlashEnded(env.StubFolder.empty() ? ExecutableDir() : env.StubFolder) + stubName;
  std::unique_ptr<TShowFileOutput> out;
  try {
    out = std::make_unique<TShowFileOutput>(fileName);
  } catch (const EShowFileError& e) {
    error = WithReason(MSG_NOT_SAVE_FILE, e.what());
    return false;
  }
  bool complete = false;
  try {
    complete = WriteShowContainer(show, *out, stub, env, leftOut);
  } catch (const std::exception& e) {
    error = WithReason(MSG_NOT_SAVE_FILE, e.what());
    return false;
  }
  if (!complete) return false;  // cancelled: the temporary file goes with `out`
  try {
    out->Commit();
  } catch (const EShowFileError& e) {
    error = WithReason(MSG_NOT_REPLACE_FILE, e.what());
    return false;
  }
  return true;
}

}  // namespace

void WriteShowIcon(const std::string& iconFile, TShowFileOutput& out, std::int64_t& startPos,
                   std::int64_t& endPos) {
  startPos = endPos = -1;
  if (iconFile.empty()) return;
  std::string bytes;
  if (!ReadRegularFile(iconFile, bytes, std::size_t(kMaxIconBytes))) return;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!IsValidIconFile(data, bytes.size())) return;
  startPos = out.Position();
  out.Write(data, bytes.size());
  endPos = out.Position();
}

std::string WriteMusicTrack(TSlideShow& show, int index, TShowFileOutput& out) {
  return WriteTrack(show, index, out, nullptr);
}

void WriteSlideJpeg(TSlideShow& show, int index, TShowFileOutput& out, int width, int height) {
  TBitmap32 picture(width, height);
  show.RenderSlide(picture, index, width, height, true);
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(picture, 100);
  const std::int64_t start = out.Position();
  out.Write(jpeg.data(), jpeg.size());
  show.SetSlidePositions(index, start, out.Position());
}

std::string WriteSlideMask(TSlideShow& show, int index, TShowFileOutput& out, const std::string& dataFolder) {
  TSlide* slide = show.GetSlide(index);
  if (slide == nullptr) return "Invalid parameter while maintaining the mask effect!";
  if (slide->EffectMask < 0) return {};
  const std::string path =
      MaskPictureFile(dataFolder.empty() ? ProgramDataDir() : dataFolder, slide->EffectMask);
  std::int64_t start = -1, end = -1;
  std::string error = CopyPiece(path, out, start, end);
  show.SetMaskPositions(index, start, end);
  return error;
}

bool WriteShowContainer(TSlideShow& show, TShowFileOutput& out, const std::string& stubFile,
                        const TShowWriteEnv& env, std::string* leftOut) {
  IProgress* progress = env.Progress ? env.Progress : show.ProgressForm;
  TNullProgress none;
  if (progress == nullptr) progress = &none;
  const int width = env.ExportWidth > 0 ? env.ExportWidth : 1600;
  const int height = env.ExportHeight > 0 ? env.ExportHeight : ProportionHeight(show.ScreenProportion);
  ResetRanges(show);
  progress->Prepare(true);
  progress->SetMax(100);
  progress->Show();
  struct HideAtEnd {
    IProgress* p;
    ~HideAtEnd() { p->Hide(); }
  } hide{progress};

  try {
    out.CopyFrom(stubFile);
  } catch (const EShowReadError& e) {
    throw EShowFileError(e.what());
  }
  TXmlWriteOptions options;
  options.ExportFrameWidth = width;
  options.ExportFrameHeight = height;
  WriteShowIcon(show.IconName, out, options.IconStartPos, options.IconEndPos);

  const int total = show.GetMusicCount() + show.GetSlideCount();
  int counter = 0;
  auto step = [&] {
    progress->SetPosition(Round(static_cast<double>(counter) / total * 100.0));
    progress->ProcessEvents();
  };
  TShowLeftOut leftOutFiles(show);
  for (int i = 0; i < show.GetMusicCount() && !progress->Cancelled(); ++i, ++counter) {
    step();
    // A track that cannot be read is left out; the writing goes on.
    std::string why;
    if (!WriteTrack(show, i, out, &why).empty()) leftOutFiles.TrackFailed(*show.GetMusic(i), why);
  }
  for (int i = 0; i < show.GetSlideCount() && !progress->Cancelled(); ++i, ++counter) {
    step();
    WriteSlideJpeg(show, i, out, width, height);
    progress->ProcessEvents();
    WriteSlideMask(show, i, out, env.DataFolder);
  }
  if (progress->Cancelled()) return false;

  const std::int64_t xmlStart = out.Position();
  const std::string text = show.SaveToStreamText(xmShow, options);
  out.Write(text.data(), text.size());
  std::uint8_t trailer[8];
  for (int i = 0; i < 8; ++i)
    trailer[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(xmlStart) >> (8 * i));
  out.Write(trailer, sizeof trailer);
  if (leftOut) *leftOut = leftOutFiles.Text();
  return true;
}

bool WriteShowExe(TSlideShow& show, const std::string& fileName, std::string& error, const TShowWriteEnv& env,
                  std::string* leftOut) {
  return WriteShow(show, fileName, "Playvane1.dat", error, env, leftOut);
}

bool WriteShowScreensaver(TSlideShow& show, const std::string& fileName, std::string& error,
                          const TShowWriteEnv& env, std::string* leftOut) {
  return WriteShow(show, fileName, "Playvane2.dat", error, env, leftOut);
}

}  // namespace lumetra
