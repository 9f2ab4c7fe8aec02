/*
 * Builds WAV inputs and inspects converter outputs for the tests. A WAV is assembled in memory
 * from a generated header with optional chunks spliced in, and is read back through the
 * converter's own layout parser. Media files are examined by running ffprobe and splitting its
 * report into one key-to-value map per section, while other tools run through the platform child
 * runner.
 */
#include "TestMedia.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "converter/WaveFile.h"
#include "platform/ChildProcess.h"

namespace lumetra::test {

namespace {
// Appends v as four little-endian bytes, low byte first: 0x00000824 gives 24 08 00 00.
void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}
}  // namespace

void WriteWav(const std::string& path, int channels, int rate, const std::vector<std::int16_t>& samples,
              const std::string& extraBefore, const std::string& extraAfter) {
  unsigned char h[44];
  MakeWaveHeader(h, channels, rate, 16, samples.size() * 2);
  std::string out(reinterpret_cast<char*>(h), 36);  // RIFF header and "fmt "
  out += extraBefore;
  out.append(reinterpret_cast<char*>(h) + 36, 8);  // "data" and its size
  out.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  out += extraAfter;
  // The spliced chunks change the file length, so the RIFF size at offset 4 is recomputed as
  // everything after its own eight bytes: 1000 samples with no extras give 36 + 8 + 2000 = 2044
  // bytes and a size of 2036.
  const std::uint32_t riff = std::uint32_t(out.size() - 8);
  std::string size;
  Put32(size, riff);
  out.replace(4, 4, size);
  WriteFileBytes(path, out);
}

void WriteSineWav(const std::string& path, double seconds, int rate, double hz) {
  // The frame count is truncated: 0.5 s at 44100 gives 22050 frames, that is 44100 interleaved
  // samples, each frame holding one value on both channels.
  const auto n = std::size_t(seconds * rate);
  std::vector<std::int16_t> s(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = std::int16_t(std::lround(8000 * std::sin(2 * M_PI * hz * double(i) / rate)));
    s[2 * i] = v;
    s[2 * i + 1] = v;
  }
  WriteWav(path, 2, rate, s);
}

std::vector<std::int16_t> ReadWavSamples(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("open " + path);
  TWaveLayout w;
  const bool ok = ReadWaveLayout(f, w);
  // DataBytes / 2 gives the count of 16-bit samples. A short read empties the result instead of
  // throwing, and the file is closed before the non-WAV case throws.
  std::vector<std::int16_t> s(ok ? w.DataBytes / 2 : 0);
  if (ok) {
    std::fseek(f, long(w.DataOffset), SEEK_SET);
    if (std::fread(s.data(), 2, s.size(), f) != s.size()) s.clear();
  }
  std::fclose(f);
  if (!ok) throw std::runtime_error("not a wav " + path);
  return s;
}

TBitmap32 PatternFrame(int width, int height, int index) {
  TBitmap32 b(width, height);
  for (int y = 0; y < height; ++y) {
    TColor32* row = b.ScanLine(y);
    // Each component wraps through uint8_t, and index shifts all three by different steps, so
    // consecutive frames differ.
    for (int x = 0; x < width; ++x)
      row[x] =
          Color32(std::uint8_t(x + index * 7), std::uint8_t(y + index * 3), std::uint8_t((x ^ y) + index));
  }
  return b;
}

const TProbeEntry* TProbe::First(const std::string& type) const {
  for (const auto& s : Streams) {
    auto it = s.find("codec_type");
    // The result points into Streams, so it is valid only while Streams is unchanged; it is null
    // when no stream matches.
    if (it != s.end() && it->second == type) return &s;
  }
  return nullptr;
}

TProbe Probe(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    // The child sends its standard output into the pipe and closes both inherited ends; if execlp
    // returns, _exit(127) leaves without running exit handlers.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execlp("ffprobe", "ffprobe", "-v", "error", "-count_frames", "-show_entries",
           "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels,"
           "display_aspect_ratio,codec_tag_string,profile:format=format_name,duration",
           "-of", "compact=p=0:nk=0", path.c_str(), (char*)nullptr);
    _exit(127);
  }
  // Closing the write end lets read reach end-of-file once the child exits. The exit status is
  // never checked, so a failed run yields an empty TProbe.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  TProbe p;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    TProbeEntry e;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '|')) {
      const auto eq = field.find('=');
      if (eq != std::string::npos) e[field.substr(0, eq)] = field.substr(eq + 1);
    }
    // With p=0:nk=0, each line is one section's key=value fields joined by '|'. The line carrying
    // format_name is the format and other non-empty lines are streams; fields without '=' are
    // dropped.
    if (e.count("format_name"))
      p.Format = e;
    else if (!e.empty())
      p.Streams.push_back(e);
  }
  return p;
}

std::string ToolOutput(const std::vector<std::string>& args, int* exitCode) {
  TChildOptions o;
  o.Args = args;
  // args must not be empty. Any end other than csExited reports -1.
  o.Args[0] = FindProgram(args[0]);
  o.Env = {"LC_ALL=C"};
  o.TimeoutMs = 120000;
  std::string out;
  o.OnLine = [&](const std::string& line) { out += line + "\n"; };
  const TChildResult r = RunChild(o);
  if (exitCode) *exitCode = r.State == TChildState::csExited ? r.ExitCode : -1;
  return out;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overload makes a missing folder give an empty list rather than throw; names
  // come in the iterator's unspecified order.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.push_back(e.path().filename().string());
  return names;
}

}  // namespace lumetra::test
