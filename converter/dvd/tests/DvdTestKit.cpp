/*
 * Builds test inputs for the DVD pipeline and inspects what it produces. It writes pattern JPEG
 * photos, a sine WAV and a photo project, and encodes a DVD preset video from pattern frames. On
 * the reading side, it parses lsdvd's text report into per-title records and uses libdvdread to
 * read the menu's button count and whether the first title has a post command. TreeOf lists a
 * folder so tests can compare what a run leaves behind. The builders throw std::runtime_error on
 * failure, while the readers return default values.
 */
#include "DvdTestKit.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "TestMedia.h"
#include "converter/ConvertProject.h"
#include "converter/ImageToAvi.h"
#include "converter/vx_video.h"
#include "platform/pictures/PictureWriter.h"

namespace lumetra::test {

std::string WriteSmallProject(const std::string& folder, int photoCount, int holdMs, int transitionMs,
                              bool music) {
  std::vector<std::string> photos;
  for (int i = 0; i < photoCount; ++i) {
    const std::string file = folder + "/photo" + std::to_string(i) + ".jpg";
    // Each photo gets a different pattern offset (0, 17, 34, ...), so consecutive photos differ.
    SavePictureJpeg(file, PatternFrame(480, 360, i * 17), 85);
    photos.push_back(file);
  }
  std::string wav;
  // The length is one hold plus one transition per photo, plus a second: 3 photos held 2000 ms
  // with 1000 ms fades give 3*3000/1000+1 = 10 s. That length is used for both the music and the
  // project.
  const double seconds = photoCount * (holdMs + transitionMs) / 1000.0 + 1;
  if (music) {
    wav = folder + "/music.wav";
    WriteSineWav(wav, seconds);
  }
  const std::string project = folder + "/show.lmp";
  // Effect 0 of the table is a cross-fade.
  if (!WritePhotoProject(project, photos, wav, std::int64_t(seconds * 1000), holdMs, transitionMs, 0, 0))
    throw std::runtime_error("project not written");
  return project;
}

void EncodeDvdVideo(const std::string& file, int presetIndex, int frames) {
  const TVideoOutputOptions preset = TVideo().GetPreset(okDVD, presetIndex);
  TImage2Avi encoder;
  std::string error;
  // The encoder's last error text is kept so the thrown exception can carry it.
  encoder.OnError = [&](const std::string& text) { error = text; };
  // No audio files are passed. The last argument is the length in milliseconds at 40 ms per frame,
  // so 100 frames ask for 4000 ms.
  if (encoder.Start(std::vector<std::string>{}, file, preset, frames * 40) != TEncodeResult::erOk)
    throw std::runtime_error("encoder: " + error);
  for (int i = 0; i < frames; ++i) encoder.AddFrame(PatternFrame(preset.FrameWidth, preset.FrameHeight, i));
  if (encoder.Stop() != TEncodeResult::erOk) throw std::runtime_error("encoder: " + error);
}

std::vector<TLsdvdTitle> LsdvdTitles(const std::string& path) {
  std::vector<TLsdvdTitle> titles;
  std::istringstream in(ToolOutput({"lsdvd", "-x", path}));
  for (std::string line; std::getline(in, line);) {
    // "Title: 01, Length: 00:00:04.000 Chapters: 01, Cells: 01, Audio streams: 01, ..."
    if (line.rfind("Title: ", 0) == 0) {
      TLsdvdTitle t;
      const std::size_t at = line.find("Length: ");
      int h = 0, m = 0;
      double s = 0;
      // "Length: 00:00:04.000" parses as h=0, m=0, s=4.0, giving 4 s. A line that does not parse
      // leaves Seconds at 0.
      if (at != std::string::npos && std::sscanf(line.c_str() + at + 8, "%d:%d:%lf", &h, &m, &s) == 3)
        t.Seconds = h * 3600 + m * 60 + s;
      const std::size_t audio = line.find("Audio streams: ");
      if (audio != std::string::npos) t.AudioStreams = std::atoi(line.c_str() + audio + 15);
      titles.push_back(t);
    } else if (!titles.empty() && line.find("Format: ") != std::string::npos &&
               titles.back().Format.empty()) {
      // Only the first Format line after a title fills that title, because later lines find Format
      // already set. When no comma follows the value, the substring runs to the end of the line.
      const std::size_t at = line.find("Format: ") + 8;
      titles.back().Format = line.substr(at, line.find(',', at) - at);
      const std::size_t aspect = line.find("Aspect ratio: ");
      if (aspect != std::string::npos)
        titles.back().Aspect = line.substr(aspect + 14, line.find(',', aspect + 14) - aspect - 14);
    }
  }
  return titles;
}

int MenuButtonCount(const std::string& path) {
  dvd_reader_t* dvd = DVDOpen(path.c_str());
  if (!dvd) return -1;
  int buttons = 0;
  // Reads the menu VOBs of title set 1. When they cannot be opened, the count stays 0.
  if (dvd_file_t* f = DVDOpenFile(dvd, 1, DVD_READ_MENU_VOBS)) {
    unsigned char block[DVD_VIDEO_LB_LEN];
    // At most 4096 blocks are scanned, stopping early at the first failed read. The first
    // navigation pack found gives the count and ends the scan.
    for (int lb = 0; lb < 4096 && DVDReadBlocks(f, lb, 1, block) == 1; ++lb) {
      // A navigation pack: the PCI packet (private stream 2, sub-stream 0) after the system header.
      if (block[0x26] == 0 && block[0x27] == 0 && block[0x28] == 1 && block[0x29] == 0xBF &&
          block[0x2C] == 0) {
        pci_t pci;
        navRead_PCI(&pci, block + 0x2D);
        buttons = pci.hli.hl_gi.btn_ns;
        break;
      }
    }
    DVDCloseFile(f);
  }
  DVDClose(dvd);
  return buttons;
}

bool TitleHasPostCommand(const std::string& path) {
  dvd_reader_t* dvd = DVDOpen(path.c_str());
  if (!dvd) return false;
  bool post = false;
  // Only the first program chain of title set 1 is checked. A missing chain table or command table
  // counts as no post command.
  if (ifo_handle_t* vts = ifoOpen(dvd, 1)) {
    if (vts->vts_pgcit && vts->vts_pgcit->nr_of_pgci_srp > 0) {
      const pgc_t* pgc = vts->vts_pgcit->pgci_srp[0].pgc;
      post = pgc && pgc->command_tbl && pgc->command_tbl->nr_of_post > 0;
    }
    ifoClose(vts);
  }
  DVDClose(dvd);
  return post;
}

std::vector<std::string> TreeOf(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // Any error from the iterator or from relative ends the walk, and the entries gathered so far
  // are returned. A missing folder therefore gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    out.push_back(std::filesystem::relative(it->path(), folder, ec).string());
  // Sorting removes the dependence on directory iteration order, so tests can compare lists
  // directly.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace lumetra::test
