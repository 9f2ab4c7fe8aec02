#include "converter/vx_AviConverter.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

namespace lumetra {
namespace {

bool PlayableTrack(const TMusicTrackInfo& t) {
  if (t.FileName.empty()) return false;
  std::string ext = std::filesystem::path(t.FileName).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".mid" || ext == ".midi") return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(t.FileName, ec);
}

// Repeating the music never makes a list longer than this, whatever the durations claim.
constexpr std::size_t kMaxMusicItems = 10000;

}  // namespace

std::vector<int> BuildSlideOrder(int count, bool randomSlides, IRandom& random) {
  std::vector<int> order(std::size_t(std::max(count, 0)));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  if (randomSlides)
    for (std::size_t i = 0; i < order.size(); ++i)
      std::swap(order[i], order[std::size_t(random.Random(count))]);
  return order;
}

std::vector<std::string> BuildMusicList(const std::vector<TMusicTrackInfo>& tracks, bool repeat,
                                        bool randomMusic, std::int64_t showLengthMs, IRandom& random) {
  std::vector<std::string> list;
  std::vector<const TMusicTrackInfo*> valid;
  std::int64_t total = 0;
  for (const auto& t : tracks)
    if (PlayableTrack(t)) {
      valid.push_back(&t);
      list.push_back(t.FileName);
      total += std::max<std::int64_t>(t.Duration, 0);
    }
  if (repeat && total > 0) {
    // Each round adds at least one whole positive duration, so the loop ends.
    while (list.size() < kMaxMusicItems) {
      bool done = false;
      for (const auto* t : valid) {
        if (total >= showLengthMs || list.size() >= kMaxMusicItems) {
          done = true;
          break;
        }
        list.push_back(t->FileName);
        total += std::max<std::int64_t>(t->Duration, 0);
      }
      if (done) break;
    }
  }
  if (randomMusic && list.size() > 1) {
    const int count = int(list.size());
    for (int i = 0; i <= count / 2; ++i)
      std::swap(list[std::size_t(i)], list[std::size_t(random.Random(count))]);
  }
  return list;
}

}  // namespace lumetra
