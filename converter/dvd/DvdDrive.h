// Disc drives and their media, write speeds, and writing a DVD folder as an ISO image or to a
// disc: an interface with the system's implementation (genisoimage, growisofs,
// dvd+rw-mediainfo) and a fake drive for tests.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

// One DVD speed "1X" in KB/s.
inline constexpr int kDvdSpeedUnit = 1385;

struct TDvdDrive {
  std::string Device;  // "/dev/sr0"
  std::string Vendor, Model;
  bool CanWriteDvd = true;  // as far as the system knows
  // "Vendor Model (/dev/sr0)", as the drive list shows it.
  std::string Description() const;
};

struct TDvdMedia {
  bool Present = false;
  int Profile = 0;               // the drive's media profile number (0x1B DVD+R, ...)
  std::string Kind;              // "DVD+R"
  std::string DiscStatus;        // "blank", "appendable", "complete"
  std::vector<int> WriteSpeeds;  // KB/s the drive offers for this medium
  // A recordable or rewritable DVD that can take a new image now.
  bool Writable() const;
  int MaxWriteSpeed() const;
};

// The text of dvd+rw-mediainfo (under the C locale) as media; an empty or failed report is no medium.
TDvdMedia ParseMediaInfo(const std::string& text);

// KB/s of a speed text of the speed list: 0 for "Max" or an empty text, else the number before
// the first 'X' (with '.' as the decimal point, whatever the locale) times 1385, rounded.
int ParseWriteSpeed(std::string_view text);
// The speed list's text of s KB/s: "8.0X (11,080 Kb/sec.)".
std::string FormatWriteSpeed(int kbs);
// The speeds offered for a drive of maxKBs: from maxKBs down while above 1385, in steps of 700,
// the speed the drive takes for each (take), each text once.
std::vector<std::string> WriteSpeedList(int maxKBs, const std::function<int(int)>& take);
// The speed a drive takes when asked for requested KB/s: the fastest of its speeds not above
// it, else its slowest.
int TakeWriteSpeed(const TDvdMedia& media, int requested);

struct TBurnJob {
  std::string DvdFolder;  // the DVD folder (with VIDEO_TS)
  std::string Label = "DVD Slide Show";
  std::string IsoFile;  // image: the file to write
  std::string Device;   // disc: the drive
  int SpeedKBs = 0;     // disc: 0 for the drive's best
};

struct TBurnControl {
  const std::atomic<bool>* Stop = nullptr;
  std::function<void(double)> OnProgress;  // 0..1
  std::function<void()> OnPoll;
  std::function<void(const std::string&)> OnLine;  // every line the tool printed
};

struct TBurnResult {
  bool Ok = false;
  bool Stopped = false;
  std::string Error;
};

// genisoimage's arguments (without the program) for an image written to output.
std::vector<std::string> IsoArguments(const TBurnJob& job, const std::string& output);
// growisofs's arguments (without the program) for a disc.
std::vector<std::string> BurnArguments(const TBurnJob& job);
// The share done in a progress line of genisoimage (" 45.67% done, ...") or growisofs
// ("  123/456 ( 26.9%) @3.9x, ..."), 0..1; -1 for other lines.
double ToolProgress(const std::string& line);

class IDvdBurner {
 public:
  virtual ~IDvdBurner() = default;
  // Whether discs can be written at all here (the writing tools are installed).
  virtual bool Available() { return true; }
  virtual std::vector<TDvdDrive> Drives() = 0;
  virtual TDvdMedia Media(const TDvdDrive& drive) = 0;
  // Writes the job's DVD folder as the ISO image IsoFile; the file appears only when complete.
  virtual TBurnResult WriteIso(const TBurnJob& job, const TBurnControl& control) = 0;
  // Writes the job's DVD folder to the disc in Device.
  virtual TBurnResult Burn(const TBurnJob& job, const TBurnControl& control) = 0;
  virtual void Eject(const std::string& device) { (void)device; }
  // Closes the tray (the end page opens the disc just written).
  virtual void LoadMedium(const std::string& device) { (void)device; }
};

// The drives of this computer (/sys/class/block/sr*) and the tools of the system.
class TSystemDvdBurner : public IDvdBurner {
 public:
  // growisofs and dvd+rw-mediainfo are found.
  bool Available() override;
  std::vector<TDvdDrive> Drives() override;
  TDvdMedia Media(const TDvdDrive& drive) override;
  TBurnResult WriteIso(const TBurnJob& job, const TBurnControl& control) override;
  TBurnResult Burn(const TBurnJob& job, const TBurnControl& control) override;
  void Eject(const std::string& device) override;
  void LoadMedium(const std::string& device) override;

  std::string BlockFolder = "/sys/class/block/";       // where drives are listed (tests)
  std::string CdromInfo = "/proc/sys/dev/cdrom/info";  // what each drive can write
  std::string SearchPath;                              // where the tools are looked for; empty: $PATH
  bool DryRun = false;  // growisofs only says what it would do (checks without a drive)
};

// A drive for tests: its drives and media are what the test sets; writing an image runs the
// real genisoimage, burning records the job and its growisofs arguments and, when DiscImage
// is set, writes the image there as the "disc".
class TFakeDvdBurner : public IDvdBurner {
 public:
  bool Available() override { return FakeAvailable; }
  std::vector<TDvdDrive> Drives() override { return FakeDrives; }
  TDvdMedia Media(const TDvdDrive& drive) override;
  TBurnResult WriteIso(const TBurnJob& job, const TBurnControl& control) override;
  TBurnResult Burn(const TBurnJob& job, const TBurnControl& control) override;
  void Eject(const std::string& device) override { Ejected.push_back(device); }
  void LoadMedium(const std::string& device) override { Loaded.push_back(device); }

  bool FakeAvailable = true;
  std::vector<TDvdDrive> FakeDrives;
  std::vector<TDvdMedia> FakeMedia;  // one per drive
  std::string DiscImage;
  bool FailBurn = false;
  std::vector<TBurnJob> Burned;
  std::vector<std::vector<std::string>> BurnArgs;
  std::vector<std::string> Ejected, Loaded;
};

// The state of the drive chosen on the settings page.
enum class TDriveReady {
  drReady,         // a writable DVD is in: Speeds holds the offered speeds
  drNotSupported,  // the drive cannot write DVDs
  drBadDisc,       // a medium that cannot be written
  drNoDisc,        // no medium
  drNoSpeed,       // a writable DVD, but no speed above 1X
};
struct TDriveCheck {
  TDriveReady State = TDriveReady::drNoDisc;
  std::string Text;                 // the state text shown while not ready
  std::vector<std::string> Speeds;  // the speed list when ready
  bool Recheck = false;             // check again in 2 s
};
TDriveCheck CheckDrive(IDvdBurner& burner, const TDvdDrive& drive);

}  // namespace lumetra
