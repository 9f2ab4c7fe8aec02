// The settings text of every transition stays what it has always been: for each table entry and each
// registered class, the text written from the defaults and from randomised settings (in range, out
// of range and malformed) is compared with a recorded digest. Run the test program with
// LUMETRA_WRITE_SETTINGS_GOLDEN=1 to record the digests again (only when the format changes on purpose).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "transitions/TransitionTable.h"
#include "transitions/teBmpMsk.h"

namespace lumetra {
namespace {

const char* const kGoldenFile = LUMETRA_TEST_DATA_DIR "/settings_text_golden.txt";
constexpr int kSeeds = 40;

enum class TKeyKind { Number, Flag, Direction, MaskMode, Mode, Mask };

struct TKey {
  const char* Name;
  TKeyKind Kind;
};

// Every name the transitions read or write (the class name and the random transition's entries
// aside); a class ignores the names that are not its own.
const TKey kKeys[] = {
    {"Direction", TKeyKind::Direction},
    {"Milliseconds", TKeyKind::Number},
    {"BandWidth", TKeyKind::Number},
    {"SmoothBand", TKeyKind::Flag},
    {"BlockHeight", TKeyKind::Number},
    {"BlockWidth", TKeyKind::Number},
    {"Cols", TKeyKind::Number},
    {"Rows", TKeyKind::Number},
    {"Dual", TKeyKind::Flag},
    {"Puzzle", TKeyKind::Flag},
    {"Radius", TKeyKind::Number},
    {"MaskMode", TKeyKind::MaskMode},
    {"SmoothingLevel", TKeyKind::Number},
    {"Mask", TKeyKind::Mask},
    {"Style", TKeyKind::Number},
    {"SubStyle", TKeyKind::Number},
    {"Size", TKeyKind::Number},
    {"Uncover", TKeyKind::Flag},
    {"Use3D", TKeyKind::Flag},
    {"BoxSize", TKeyKind::Number},
    {"Mode", TKeyKind::Mode},
    {"ElasticDst", TKeyKind::Flag},
    {"ElasticSrc", TKeyKind::Flag},
    {"SlideOut", TKeyKind::Flag},
    {"Unroll", TKeyKind::Flag},
};

// A small valid mask in its stored form.
std::string ValidMaskText() {
  TGreyBitmap m(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) m.SetPixel(x, y, std::uint8_t(x * 60 + y * 7));
  TBmpMaskTransition t;
  t.SetMask(m);
  TValueList l;
  t.SaveToStrings(l, true, "");
  return l.GetValue("Mask");
}

class TCaseMaker {
 public:
  explicit TCaseMaker(std::uint32_t Seed) : gen_(Seed) {}

  int Pick(int n) { return int(gen_() % std::uint32_t(n)); }

  std::string Number() {
    switch (Pick(24)) {  // mostly well-formed numbers
      case 0:
        return std::to_string(Pick(8));
      case 1:
        return std::to_string(Pick(20));
      case 2:
        return std::to_string(Pick(300));
      case 3:
        return std::to_string(Pick(3000));
      case 4:
        return std::to_string(-1 - Pick(5));
      case 5:
        return std::to_string(65530 + Pick(12));
      case 6:
        return std::to_string(250 + Pick(12));
      case 7:
        return Pick(2) ? "2147483647" : "-2147483648";
      case 8:
        return Pick(2) ? "99999999999" : "abc";
      case 9:
        return Pick(2) ? " 12 " : "+7";
      case 10:
        return Pick(2) ? "12x" : "0x10";
      default:
        return std::to_string(1 + Pick(60));
    }
  }

  std::string Value(TKeyKind Kind) {
    static const char* const flags[] = {"True", "False", "true", "FALSE", "TRUE", "yes", "1", "Tru"};
    static const char* const dirs[] = {"Right",         "Left",         "Down",        "Up", "Down and right",
                                       "Down and left", "Up and right", "Up and left", "In", "Out",
                                       "Random",        "right",        "Sideways"};
    static const char* const modes[] = {"Center", "Center stretch", "Stretch", "Tile",
                                        "Zoom",   "Top left",       "tile",    "X"};
    static const char* const rnd[] = {"Random", "Cyclical", "cyclical", "Both"};
    switch (Kind) {
      case TKeyKind::Number:
        return Number();
      case TKeyKind::Flag:
        return flags[Pick(8)];
      case TKeyKind::Direction:
        return dirs[Pick(13)];
      case TKeyKind::MaskMode:
        return modes[Pick(8)];
      case TKeyKind::Mode:
        return rnd[Pick(4)];
      case TKeyKind::Mask:
        switch (Pick(4)) {
          case 0:
            return "0ZZ";
          case 1:
            return "0424D";
          default:
            return ValidMaskText();
        }
    }
    return {};
  }

  // Random name=value lines under Prefix; the random transition's entries go a level deeper.
  void Fill(TValueList& Lines, const std::string& Prefix, int Depth) {
    for (const TKey& k : kKeys)
      if (Pick(10) < 6) Lines.SetValue(Prefix + k.Name, Value(k.Kind));
    if (Depth < 2 && Pick(3) == 0) {
      const std::vector<std::string> classes = GetRegisteredTransitionClasses();
      const int n = Pick(3);
      Lines.SetValue(Prefix + "Count", std::to_string(n));
      for (int i = 1; i <= n; ++i) {
        const std::string p = Prefix + "Rnd" + std::to_string(i) + "_";
        Lines.SetValue(p + "Transition", Pick(8) == 0 ? std::string("TNoSuchTransition")
                                                      : classes[std::size_t(Pick(int(classes.size())))]);
        Fill(Lines, p, Depth + 1);
      }
    }
  }

 private:
  std::mt19937 gen_;
};

void Append(std::string& Out, const TValueList& Lines) {
  for (const std::string& l : Lines.Lines()) Out += l + "\n";
  Out += "--\n";
}

// What a transition writes after reading Lines: both forms of its own text and that of a clone, or
// the error that stopped the reading.
std::string Outcome(TTransitionEffect& T, const TValueList& Lines) {
  std::string out;
  try {
    T.LoadFromStrings(Lines, "");
    out += "loaded\n";
  } catch (const std::exception& e) {
    // Callers drop a transition whose text did not read, so only the error counts.
    return std::string("load failed: ") + e.what() + "\n";
  }
  TValueList omit, full, cloned;
  T.SaveToStrings(omit, true, "");
  T.SaveToStrings(full, false, "");
  T.Clone()->SaveToStrings(cloned, false, "");
  Append(out, omit);
  Append(out, full);
  Append(out, cloned);
  return out;
}

std::string Digest(const std::string& Text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : Text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  std::ostringstream s;
  s << std::hex << h;
  return s.str();
}

// Case name to the text it produced.
std::map<std::string, std::string> AllCases() {
  std::map<std::string, std::string> cases;
  auto run = [&](const std::string& Name, auto Make) {
    for (int seed = 0; seed < kSeeds; ++seed) {
      std::unique_ptr<TTransitionEffect> t = Make();
      TValueList lines;
      if (seed > 0) TCaseMaker(std::uint32_t(seed * 7919)).Fill(lines, "", 0);
      char n[16];
      std::snprintf(n, sizeof n, "/%02d", seed);
      cases[Name + n] = Outcome(*t, lines);
    }
  };
  for (int i = 0; i < TransitionTableCount; ++i)
    run("entry" + std::to_string(i),
        [i] { return CreateTransitionTableEntry(i, TTransitionTableKind::Editor); });
  for (const std::string& c : GetRegisteredTransitionClasses())
    run(c, [c] { return CreateTransitionByClassName(c); });
  return cases;
}

TEST(SettingsText, EveryClassWritesWhatItAlwaysWrote) {
  const std::map<std::string, std::string> cases = AllCases();
  if (std::getenv("LUMETRA_WRITE_SETTINGS_GOLDEN")) {
    std::ofstream f(kGoldenFile);
    for (const auto& [name, text] : cases) f << name << ' ' << Digest(text) << '\n';
    GTEST_SKIP() << "recorded " << cases.size() << " digests";
  }
  std::ifstream f(kGoldenFile);
  ASSERT_TRUE(f) << kGoldenFile;
  std::map<std::string, std::string> golden;
  std::string name, digest;
  while (f >> name >> digest) golden[name] = digest;
  EXPECT_EQ(golden.size(), cases.size());
  int failures = 0;
  for (const auto& [n, text] : cases) {
    const auto g = golden.find(n);
    if (g == golden.end() || g->second != Digest(text)) {
      ADD_FAILURE() << n << " writes something new:\n" << text;
      if (++failures == 5) break;
    }
  }
}

// The recorded cases reach every kind of outcome: defaults, loaded values and rejected input.
TEST(SettingsText, CasesCoverFailuresAndLoads) {
  int loaded = 0, failed = 0;
  for (const auto& [n, text] : AllCases()) (text.rfind("loaded", 0) == 0 ? loaded : failed)++;
  EXPECT_GT(loaded, 500);
  EXPECT_GT(failed, 100);
}

}  // namespace
}  // namespace lumetra
