#include "core/files/vx_ImageUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "core/files/FileNameText.h"
#include "core/lang/NamedTexts.h"
#include "platform/SafeFile.h"
#include "platform/jpeg/JpegCodec.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Orientation.h"
#include "platform/pixels/RegularFile.h"
#include "platform/turn/PictureTurn.h"

namespace lumetra {

namespace {

std::string LowerExtension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// The turn of a transform number as an orientation operation; 0 for no turn.
int TurnOf(int transform) {
  switch (transform) {
    case 6:
      return 6;  // quarter turn clockwise
    case 7:
      return 3;  // half turn
    case 8:
      return 8;  // quarter turn counter-clockwise
    default:
      return 0;
  }
}

// What the user is told a refused turn would lose.
const std::string& RefusalText(TPictureLoss loss) {
  switch (loss) {
    case TPictureLoss::Format:
      return MSG_NOT_ROTATE_FORMAT;
    case TPictureLoss::Frames:
      return MSG_NOT_ROTATE_FRAMES;
    case TPictureLoss::Depth:
      return MSG_NOT_ROTATE_DEPTH;
    case TPictureLoss::Inks:
      return MSG_NOT_ROTATE_INKS;
    case TPictureLoss::Layers:
      return MSG_NOT_ROTATE_LAYERS;
    case TPictureLoss::Drawing:
      return MSG_NOT_ROTATE_DRAWING;
    case TPictureLoss::CameraData:
      return MSG_NOT_ROTATE_CAMERA_DATA;
    case TPictureLoss::Tag:
      return MSG_NOT_ROTATE_TAG;
    case TPictureLoss::Unspecified:
      break;
  }
  return MSG_NOT_ROTATE_IMAGE;
}

// The file's own name on a line of its own, as the photo browser shows it.
std::string ShownName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return OneLineName(slash == std::string::npos ? path : path.substr(slash + 1)).toStdString();
}

// The steps of a turn, each of which a system error means something else at.
enum class TTurnStep {
  Check,  // whether the file may be replaced
  Read,
  Turn,
  Save,  // the turned file written beside the old one and put in its place
};

// What the user is told of a system error at a step of the turn.
const std::string& SystemReason(int err, TTurnStep step) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return MSG_NOT_ROTATE_MISSING;
    case EROFS:
      return MSG_NOT_ROTATE_READ_ONLY_DISK;
    case ENOSPC:
    case EDQUOT:
      return MSG_NOT_ROTATE_DISK_FULL;
    case EACCES:
    case EPERM:
      if (step == TTurnStep::Check) return MSG_NOT_ROTATE_READ_ONLY;
      if (step == TTurnStep::Read) return MSG_NOT_ROTATE_NOT_READABLE;
      if (step == TTurnStep::Save) return MSG_NOT_ROTATE_NO_REPLACE;
      break;
    default:
      break;
  }
  return step == TTurnStep::Read ? MSG_NOT_ROTATE_DAMAGED : MSG_NOT_ROTATE_FAILED;
}

// The photo open for reading, its identity and size as opened.
struct TPhoto {
  explicit TPhoto(const std::string& path) {
    struct stat st {};
    Fd = OpenRegularFile(path, &st);
    if (Fd < 0) throw std::system_error(errno, std::generic_category(), path);
    Identity = IdentityOf(st);
    if (std::uint64_t(st.st_size) > kMaxPictureFileBytes) {
      ::close(Fd);
      throw EPictureError(path + ": the file is too large");
    }
  }
  ~TPhoto() { ::close(Fd); }
  TPhoto(const TPhoto&) = delete;
  TPhoto& operator=(const TPhoto&) = delete;
  // Whether the file read is no longer as it was opened: another program wrote it meanwhile.
  bool Changed() const {
    struct stat st {};
    return ::fstat(Fd, &st) != 0 || !(IdentityOf(st) == Identity);
  }
  int Fd = -1;
  TFileIdentity Identity;
};

}  // namespace

bool IsJpegFile(const std::string& FileName) {
  const std::string ext = LowerExtension(FileName);
  return ext == ".jpeg" || ext == ".jpg";
}

void RotateImageFile(const std::string& FileName, int Transform, std::string& Error) {
  Error.clear();
  const std::string* reason = nullptr;
  TTurnStep step = TTurnStep::Check;
  try {
    const int turn = TurnOf(Transform);
    if (turn == 0) return;  // nothing to turn: the file stays as it is
    // A photo its user made read-only is not replaced, as a project is not.
    RefuseReadOnlyTarget(FileName);
    step = TTurnStep::Read;
    const TPhoto photo(FileName);
    // Written unnamed (or under a short name of its own) beside the file as it is turned, then
    // read back from there to be proven and put in its place: a name at the folder's limit is
    // turned too, a link stays a link, the mode stays. Only over the file read: a newer one
    // another program put there while the turn was made stays. Its errors are kept as the system
    // gives them, to tell the user why.
    step = TTurnStep::Save;
    TSafeFile file(FileName);
    file.ReplaceOnly(photo.Identity);
    TFileSink sink(file.Fd());
    step = TTurnStep::Turn;
    try {
      TurnPictureFile(TTurnSource::File(photo.Fd, std::uint64_t(photo.Identity.Size)), turn,
                      IsJpegFile(FileName), sink);
    } catch (const EPictureError&) {
      // A file rewritten while it was read is no damaged picture.
      if (photo.Changed()) throw ETargetChanged(FileName);
      throw;
    }
    step = TTurnStep::Save;
    sink.Flush();
    file.Commit();
    return;
  } catch (const EPictureWouldLose& e) {
    reason = &RefusalText(e.Loss);
  } catch (const ETargetChanged&) {
    reason = &MSG_FILE_CHANGED_WHILE_TURNED;
  } catch (const std::system_error& e) {
    reason = &SystemReason(e.code().value(), step);
  } catch (const EPictureError&) {
    // The library's own words (a decoder's, in English) are no reason the user can read.
    reason = &MSG_NOT_ROTATE_DAMAGED;
  } catch (const std::exception&) {
    reason = &MSG_NOT_ROTATE_FAILED;
  }
  Error = MSG_ERROR_WRITE + "\r\n" + ShownName(FileName) + "\r\n" + *reason;
}

void LoadMaskBitmap(const std::string& FileName, TGreyBitmap& Bitmap) {
  try {
    const std::vector<std::uint8_t> bytes = ReadPictureFileBytes(FileName);
    if (DetectPictureFormat(bytes.data(), bytes.size()) == TPictureFormat::Jpeg) {
      // Masks are JPEG: decode straight to grey.
      TJpegReader reader(bytes.data(), bytes.size());
      int orientation = 1;
      if (FindExifMarker(reader.Markers()))
        orientation = ReadPictureInfoFromMemory(bytes.data(), bytes.size()).Orientation;
      TGreyBitmap grey = ApplyOrientation(reader.DecodeGrey(), orientation);
      if (!grey.Empty()) Bitmap = std::move(grey);
      return;
    }
    const TBitmap32 picture = LoadPictureFromMemory(bytes.data(), bytes.size());
    if (picture.Empty()) return;
    TGreyBitmap grey(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
      const TColor32* s = picture.ScanLine(y);
      std::uint8_t* d = grey.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x)
        d[x] = std::uint8_t((RedComponent(s[x]) * 19595u + GreenComponent(s[x]) * 38470u +
                             BlueComponent(s[x]) * 7471u + 32768u) >>
                            16);
    }
    Bitmap = std::move(grey);
  } catch (...) {
    // A missing or damaged mask leaves the bitmap as it was; the caller plays without it.
  }
}

}  // namespace lumetra
