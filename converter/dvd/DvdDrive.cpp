/*
 * Finds the computer's optical drives, reads which medium is in one, turns its write speeds into
 * the speed list's texts, and writes a DVD folder as an ISO image or to a disc by running external
 * tools. TSystemDvdBurner lists drives from sysfs and the kernel's cdrom table, asks
 * dvd+rw-mediainfo about the medium and passes its text to ParseMediaInfo. WriteIso and Burn both
 * go through RunWriter, which runs genisoimage or growisofs under the C locale and turns their
 * progress lines into 0..1 through ToolProgress. CheckDrive ties these together for one drive:
 * capability, then medium, then writability, then the speed list built from WriteSpeedList and
 * TakeWriteSpeed.
 */
#include "converter/dvd/DvdDrive.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "converter/dvd/DvdCreator.h"
#include "converter/dvd/DvdServices.h"
#include "core/lang/NamedTexts.h"
#include "platform/ChildProcess.h"
#include "platform/SafeFile.h"

namespace lumetra {

namespace {

// Reads the whole file as text. A file that cannot be opened gives an empty string, which the
// callers treat as no data, such as no vendor or no cdrom table.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value after "name:" of a report line, trimmed; empty when line is not that entry.
bool Entry(const std::string& line, std::string_view name, std::string& value) {
  // Trimming first lets indented report lines match. The name must start the line and be followed
  // directly by ':': "  Disc status:  blank" gives "blank".
  const std::string t = TrimBlanks(line);
  if (t.compare(0, name.size(), name) != 0 || t.size() <= name.size() || t[name.size()] != ':') return false;
  value = TrimBlanks(t.substr(name.size() + 1));
  return true;
}

// A number with '.' as the decimal point, read from the front of text; false when none.
bool ReadNumber(std::string_view text, double& value) {
  // Digits before and after the point both count, and ',' is accepted as the point too. "4.0x"
  // gives 4.0 and ".5" gives 0.5. "x4" gives false, because reading stops at the first character
  // that is not a digit or point.
  std::size_t i = 0;
  double v = 0;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i++] - '0');
    digits = true;
  }
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    double scale = 0.1;
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v += (text[i++] - '0') * scale;
      scale /= 10;
      digits = true;
    }
  }
  if (!digits) return false;
  value = v;
  return true;
}

// Puts a comma before every group of three digits counted from the right: 11080 has 5 digits, so
// the comma goes before index 2, giving "11,080". The sign is put back in front.
std::string Grouped(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (n < 0 ? "-" : "") + out;
}

// Runs tool with args, forwarding each output line and each progress value to control, and returns
// Ok only when the child succeeded. A tool that cannot be found gives an error without anything
// being run.
TBurnResult RunWriter(const std::string& tool, const std::vector<std::string>& args,
                      const std::string& searchPath, const TBurnControl& control) {
  TBurnResult result;
  TChildOptions o;
  try {
    o.Args.push_back(DvdToolPath(tool, searchPath));
  } catch (const EDvdError& e) {
    result.Error = e.what();
    return result;
  }
  o.Args.insert(o.Args.end(), args.begin(), args.end());
  // The C locale keeps the tools' messages and numbers in the form that ToolProgress and the error
  // search expect.
  o.Env = {"LC_ALL=C"};
  o.Stop = control.Stop;
  o.OnPoll = control.OnPoll;
  std::string lastLine, errorLine;
  o.OnLine = [&](const std::string& line) {
    if (control.OnLine) control.OnLine(line);
    const double p = ToolProgress(line);
    // Progress lines go only to OnProgress and never become the error text.
    if (p >= 0) {
      if (control.OnProgress) control.OnProgress(p);
      return;
    }
    // The last non-blank line is kept as a fallback error text.
    if (line.find_first_not_of(" \t") != std::string::npos) lastLine = line;
    const std::string lower = [&] {
      std::string l = line;
      for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
      return l;
    }();
    // A line containing "error" in any case, or ":-(", is kept as the preferred error text; a
    // later such line replaces an earlier one.
    if (lower.find("error") != std::string::npos || lower.find(":-(") != std::string::npos) errorLine = line;
  };
  const TChildResult r = RunChild(o);
  // A stopped run reports Stopped with Ok false and no error text, so callers can tell it apart
  // from a failure.
  if (r.State == TChildState::csStopped) {
    result.Stopped = true;
    return result;
  }
  result.Ok = r.Succeeded();
  if (!result.Ok) {
    // The error text prefers the last error-looking line, then the last non-blank line, then the
    // child's own error. A normal exit adds the tool name and exit status in front.
    result.Error = !errorLine.empty() ? errorLine : !lastLine.empty() ? lastLine : r.Error;
    if (r.State == TChildState::csExited)
      result.Error = tool + " failed (exit status " + std::to_string(r.ExitCode) + "): " + result.Error;
    else if (result.Error.empty())
      result.Error = tool + " failed";
  } else if (control.OnProgress) {
    // Reporting 1.0 at the end makes progress finish full even when the tool's last progress line
    // showed less.
    control.OnProgress(1.0);
  }
  return result;
}

}  // namespace

std::string TDvdDrive::Description() const {
  // A drive with neither vendor nor model shows just its device, e.g. "/dev/sr0".
  std::string name = TrimBlanks(Vendor + " " + Model);
  return name.empty() ? Device : name + " (" + Device + ")";
}

bool TDvdMedia::Writable() const {
  if (!Present) return false;
  // The first group of profiles can always take a new image. The second group only can while
  // dvd+rw-mediainfo reports the disc as blank or appendable. Any other profile, including 0 for
  // no medium, is not writable.
  switch (Profile) {
    case 0x12:  // DVD-RAM
    case 0x13:  // DVD-RW restricted overwrite
    case 0x1A:  // DVD+RW
      return true;
    case 0x11:  // DVD-R
    case 0x14:  // DVD-RW sequential
    case 0x15:  // DVD-R DL
    case 0x16:
    case 0x1B:  // DVD+R
    case 0x2B:  // DVD+R DL
      return DiscStatus == "blank" || DiscStatus == "appendable";
    default:
      return false;
  }
}

int TDvdMedia::MaxWriteSpeed() const {
  // This is 0 when the drive offered no speeds, which makes WriteSpeedList return an empty list.
  return WriteSpeeds.empty() ? 0 : *std::max_element(WriteSpeeds.begin(), WriteSpeeds.end());
}

TDvdMedia ParseMediaInfo(const std::string& text) {
  // Only three kinds of line are read and the rest are ignored, so empty text leaves the defaults:
  // not present, profile 0, no speeds.
  TDvdMedia m;
  std::istringstream in(text);
  std::string line, value;
  while (std::getline(in, line)) {
    if (Entry(line, "Mounted Media", value)) {
      // "1Bh, DVD+R"
      const std::size_t h = value.find('h');
      // The profile is the hex number before the first 'h': "1Bh, DVD+R" gives 0x1B and Kind
      // "DVD+R". Profile 0 counts as no medium.
      if (h != std::string::npos && h > 0) {
        m.Profile = int(std::strtol(value.substr(0, h).c_str(), nullptr, 16));
        m.Present = m.Profile != 0;
      }
      const std::size_t comma = value.find(',');
      if (comma != std::string::npos) m.Kind = TrimBlanks(value.substr(comma + 1));
    } else if (line.find("Write Speed #") != std::string::npos) {
      // " Write Speed #0:        4.0x1385=5540KB/s"
      const std::size_t eq = line.find('=');
      double kbs = 0;
      // The KB/s after '=' is taken: "4.0x1385=5540KB/s" gives 5540. Zero and repeated values are
      // dropped.
      if (eq != std::string::npos && ReadNumber(std::string_view(line).substr(eq + 1), kbs) && kbs > 0 &&
          std::find(m.WriteSpeeds.begin(), m.WriteSpeeds.end(), int(kbs)) == m.WriteSpeeds.end())
        m.WriteSpeeds.push_back(int(kbs));
    } else if (Entry(line, "Disc status", value)) {
      m.DiscStatus = value;
    }
  }
  return m;
}

int ParseWriteSpeed(std::string_view text) {
  const std::string t = TrimBlanks(std::string(text));
  // Only the number before the first 'X' or 'x' counts: "8.0X (11,080 Kb/sec.)" gives 8.0 × 1385 =
  // 11080. A text not starting with a digit or point gives 0, the same as "Max".
  if (t.empty() || t == "Max") return 0;
  const std::size_t x = t.find_first_of("Xx");
  double v = 0;
  if (!ReadNumber(std::string_view(t).substr(0, x), v)) return 0;
  return int(std::lround(v * kDvdSpeedUnit));
}

std::string FormatWriteSpeed(int kbs) {
  char buf[32];
  // One decimal of the 1X unit: 11080 / 1385 = 8.0, giving "8.0X (11,080 Kb/sec.)".
  std::snprintf(buf, sizeof buf, "%.1f", double(kbs) / kDvdSpeedUnit);
  std::string s = buf;
  // Whatever the locale of the C library, the point is a '.'.
  for (char& c : s)
    if (c == ',') c = '.';
  return s + "X (" + Grouped(kbs) + " Kb/sec.)";
}

std::vector<std::string> WriteSpeedList(int maxKBs, const std::function<int(int)>& take) {
  std::vector<std::string> list;
  // Asks take for every 700 KB/s step from maxKBs down and stops at 1385 or below. Take speeds
  // 5540 and 11080 with maxKBs 11080: the steps give 11080 and then 5540 again and again, so the
  // list holds only the 8.0X and 4.0X texts. A maxKBs of 1385 or less gives an empty list.
  for (int n = maxKBs; n > kDvdSpeedUnit; n -= 700) {
    const int s = take(n);
    // A step that take maps to no speed is skipped. Equal texts from different steps appear once.
    if (s <= 0) continue;
    const std::string text = FormatWriteSpeed(s);
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  }
  return list;
}

int TakeWriteSpeed(const TDvdMedia& media, int requested) {
  // One pass finds both the fastest speed not above requested and the slowest speed overall. With
  // 5540 and 11080, asking for 8000 gives 5540, and asking for 2000 gives 5540 as the slowest. A
  // medium with no speeds gives 0.
  int best = 0, slowest = 0;
  for (int s : media.WriteSpeeds) {
    if (s <= requested && s > best) best = s;
    if (slowest == 0 || s < slowest) slowest = s;
  }
  return best > 0 ? best : slowest;
}

std::vector<std::string> IsoArguments(const TBurnJob& job, const std::string& output) {
  // The label passes through MakeVolumeLabel. "--" ends the options, so a folder name starting
  // with '-' is still taken as the folder.
  return {"-dvd-video", "-udf", "-input-charset", "utf-8", "-V", MakeVolumeLabel(job.Label), "-o",
          output,       "--",   job.DvdFolder};
}

std::vector<std::string> BurnArguments(const TBurnJob& job) {
  std::vector<std::string> args;
  // Speed 0 leaves -speed out. Otherwise the speed is written as the 1X multiple with one decimal
  // and any trailing ".0" removed: 5540 gives "-speed=4", and 2077 gives "-speed=1.5".
  if (job.SpeedKBs > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(job.SpeedKBs) / kDvdSpeedUnit);
    std::string speed = buf;
    for (char& c : speed)
      if (c == ',') c = '.';
    if (speed.size() > 2 && speed.compare(speed.size() - 2, 2, ".0") == 0) speed.resize(speed.size() - 2);
    args.push_back("-speed=" + speed);
  }
  // The options after the device match IsoArguments, so a disc and an image get the same file
  // system options and label.
  args.insert(args.end(), {"-Z", job.Device, "-dvd-video", "-udf", "-input-charset", "utf-8", "-V",
                           MakeVolumeLabel(job.Label), "--", job.DvdFolder});
  return args;
}

double ToolProgress(const std::string& line) {
  const std::size_t pct = line.find('%');
  if (pct == std::string::npos) return -1;
  // A line counts only if it has a '%' and either "% done" (genisoimage) or all of '/', '(' and
  // '@' (growisofs).
  const bool iso = line.find("% done") != std::string::npos;
  const bool burn = line.find('/') != std::string::npos && line.find('(') != std::string::npos &&
                    line.find('@') != std::string::npos;
  if (!iso && !burn) return -1;
  std::size_t start = pct;
  // Walks back from the '%' over digits and points to find where the number starts: "( 26.9%)"
  // gives 26.9, returned as 0.269. Values outside 0..100 are clamped to 0..1.
  while (start > 0 && (std::isdigit(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '.'))
    --start;
  double v = 0;
  if (!ReadNumber(std::string_view(line).substr(start, pct - start), v)) return -1;
  return std::clamp(v / 100.0, 0.0, 1.0);
}

std::vector<TDvdDrive> TSystemDvdBurner::Drives() {
  std::vector<TDvdDrive> drives;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(BlockFolder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      // Only names that are "sr" followed by one or more digits are taken as drives.
      if (n.size() > 2 && n.compare(0, 2, "sr") == 0 &&
          n.find_first_not_of("0123456789", 2) == std::string::npos)
        names.push_back(n);
    }
    ::closedir(d);
  }
  // Shorter names come first, so sr2 comes before sr10; names of equal length sort as text.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  // The kernel's table of what each drive can write: one column per drive, in its own order.
  std::vector<std::string> infoNames;
  std::vector<std::string> infoDvdR;
  std::istringstream info(ReadSmallFile(CdromInfo));
  std::string line;
  while (std::getline(info, line)) {
    // The values are the whitespace-separated words after the first ':'; a line without one gives
    // no values.
    std::istringstream cols(
        line.substr(line.find(':') == std::string::npos ? line.size() : line.find(':') + 1));
    std::vector<std::string> values;
    for (std::string v; cols >> v;) values.push_back(v);
    // The names row and the DVD-R row are matched by column index, so column i of each belongs to
    // the same drive.
    if (line.rfind("drive name:", 0) == 0) infoNames = values;
    if (line.rfind("Can write DVD-R:", 0) == 0) infoDvdR = values;
  }
  const std::string folder = BlockFolder.back() == '/' ? BlockFolder : BlockFolder + "/";
  for (const auto& n : names) {
    TDvdDrive drive;
    drive.Device = "/dev/" + n;
    // Trimming removes the blanks and newline around the sysfs text. A missing file gives an empty
    // name.
    drive.Vendor = TrimBlanks(ReadSmallFile(folder + n + "/device/vendor"));
    drive.Model = TrimBlanks(ReadSmallFile(folder + n + "/device/model"));
    // A drive absent from the table, or a table that could not be read, keeps CanWriteDvd at its
    // default of true.
    for (std::size_t i = 0; i < infoNames.size() && i < infoDvdR.size(); ++i)
      if (infoNames[i] == n) drive.CanWriteDvd = infoDvdR[i] == "1";
    drives.push_back(drive);
  }
  return drives;
}

bool TSystemDvdBurner::Available() {
  // Only these two tools are checked; genisoimage and eject are not.
  return !FindProgram("growisofs", SearchPath).empty() &&
         !FindProgram("dvd+rw-mediainfo", SearchPath).empty();
}

TDvdMedia TSystemDvdBurner::Media(const TDvdDrive& drive) {
  TChildOptions o;
  // A missing dvd+rw-mediainfo gives an empty TDvdMedia, which reads as no medium.
  try {
    o.Args = {DvdToolPath("dvd+rw-mediainfo", SearchPath), drive.Device};
  } catch (const EDvdError&) {
    return {};
  }
  o.Env = {"LC_ALL=C"};
  o.TimeoutMs = 20000;
  std::string text;
  o.OnLine = [&](const std::string& line) { text += line + "\n"; };
  // The exit status is not looked at. Whatever lines arrived within 20 s are parsed, and a report
  // without a mounted medium reads as none.
  RunChild(o);
  return ParseMediaInfo(text);
}

TBurnResult TSystemDvdBurner::WriteIso(const TBurnJob& job, const TBurnControl& control) {
  TBurnResult result;
  // A target that CheckReplaceableTarget objects to is refused before anything is written.
  const std::string problem = CheckReplaceableTarget(job.IsoFile);
  if (!problem.empty()) {
    result.Error = job.IsoFile + ": " + problem;
    return result;
  }
  // The image is written under a temporary name beside the target and takes its name when
  // complete, so a failed or stopped run leaves an earlier file of that name as it was. A target
  // that is a symbolic link stays one: the file it leads to is replaced.
  std::string target;
  try {
    target = ResolveLinkedTarget(job.IsoFile);
  } catch (const std::system_error& e) {
    result.Error = job.IsoFile + ": " + std::strerror(e.code().value());
    return result;
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary file goes in the target's own folder, so the rename that follows stays on one
  // file system and replaces the target in one step.
  const std::string temporary = TemporaryName(folder, base, true);
  result = RunWriter("genisoimage", IsoArguments(job, temporary), SearchPath, control);
  if (result.Ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    result.Ok = false;
    result.Error = job.IsoFile + ": " + std::strerror(errno);
  }
  // After a failed run, a stopped run or a failed rename, the temporary file is removed and the
  // target is left as it was.
  if (!result.Ok) ::unlink(temporary.c_str());
  return result;
}

TBurnResult TSystemDvdBurner::Burn(const TBurnJob& job, const TBurnControl& control) {
  std::vector<std::string> args = BurnArguments(job);
  // Inserting at the front puts -dry-run before -speed and -Z.
  if (DryRun) args.insert(args.begin(), "-dry-run");
  return RunWriter("growisofs", args, SearchPath, control);
}

namespace {

// If the eject tool is missing, this does nothing. Its exit status is not checked, and it is given
// 20 s to finish.
void RunEject(const std::string& searchPath, std::vector<std::string> args) {
  TChildOptions o;
  try {
    o.Args = {DvdToolPath("eject", searchPath)};
  } catch (const EDvdError&) {
    return;
  }
  o.Args.insert(o.Args.end(), args.begin(), args.end());
  o.TimeoutMs = 20000;
  RunChild(o);
}

}  // namespace

void TSystemDvdBurner::LoadMedium(const std::string& device) {
  // "eject -t" closes the tray instead of opening it.
  RunEject(SearchPath, {"-t", device});
}

void TSystemDvdBurner::Eject(const std::string& device) {
  RunEject(SearchPath, {device});
}

TDvdMedia TFakeDvdBurner::Media(const TDvdDrive& drive) {
  // FakeMedia[i] belongs to FakeDrives[i]. A drive that is not found, or that lies beyond the
  // shorter list, has no medium.
  for (std::size_t i = 0; i < FakeDrives.size() && i < FakeMedia.size(); ++i)
    if (FakeDrives[i].Device == drive.Device) return FakeMedia[i];
  return {};
}

TBurnResult TFakeDvdBurner::WriteIso(const TBurnJob& job, const TBurnControl& control) {
  // A fresh TSystemDvdBurner has an empty SearchPath, so genisoimage is looked for in $PATH.
  TSystemDvdBurner real;
  return real.WriteIso(job, control);
}

TBurnResult TFakeDvdBurner::Burn(const TBurnJob& job, const TBurnControl& control) {
  // The job and its arguments are recorded before any failure, so tests see them either way.
  Burned.push_back(job);
  BurnArgs.push_back(BurnArguments(job));
  if (FailBurn) return {false, false, ":-( write failed"};
  if (DiscImage.empty()) return {true, false, {}};
  // With DiscImage set, the "disc" is an ISO image written to that file by the real genisoimage.
  TBurnJob image = job;
  image.IsoFile = DiscImage;
  return WriteIso(image, control);
}

TDriveCheck CheckDrive(IDvdBurner& burner, const TDvdDrive& drive) {
  TDriveCheck c;
  // A drive that cannot write DVDs is answered without asking for its medium, and it is not
  // rechecked.
  if (!drive.CanWriteDvd) {
    c.State = TDriveReady::drNotSupported;
    c.Text = CAPTION_DVD_NOT_SUPPORT;
    return c;
  }
  const TDvdMedia media = burner.Media(drive);
  // Every later state except ready asks to be checked again, since the medium is read afresh on
  // each check.
  c.Recheck = true;
  if (!media.Present) {
    c.State = TDriveReady::drNoDisc;
    c.Text = CAPTION_DVD_NONE_DISC;
    return c;
  }
  if (!media.Writable()) {
    c.State = TDriveReady::drBadDisc;
    c.Text = CAPTION_DVD_BAD_DISC;
    return c;
  }
  // The steps start at the medium's fastest speed, and each step is mapped to a speed the medium
  // offers.
  c.Speeds = WriteSpeedList(media.MaxWriteSpeed(), [&](int n) { return TakeWriteSpeed(media, n); });
  // No step above 1X gives no list, e.g. when the fastest speed is 1385. This state is shown with
  // the bad-disc text.
  if (c.Speeds.empty()) {
    c.State = TDriveReady::drNoSpeed;
    c.Text = CAPTION_DVD_BAD_DISC;
    return c;
  }
  c.State = TDriveReady::drReady;
  c.Recheck = false;
  c.Text.clear();
  return c;
}

}  // namespace lumetra
