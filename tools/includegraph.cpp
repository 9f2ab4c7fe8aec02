// Checks the include graph of the sources: no units of different folders include each other,
// directly or through others (units of one folder work together and may), and inside each folder
// named in the layers file no unit includes one of a folder that stands above its own. A unit is a
// header with its source (Main.h and Main.cpp are one unit); tests, fuzz targets and test kits are
// left out, since nothing of the programs includes them.
//
//   includegraph SOURCE_DIR LAYERS_FILE
//
// The layers file has one line per folder, "folder: sub1 sub2 ...", its subfolders from the bottom
// up; a subfolder may include only units of its own and of those before it in the line. The line
// of the folder "." orders the top-level folders the same way. Lines starting with # are comments.
// Exits 1 and names every circle and every include that runs up.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kSourceFolders[] = {"platform",    "core",      "transitions", "widgets", "players",
                                      "slideserver", "converter", "editor",      "tools",   "bench"};

bool LeftOut(const std::string& path) {
  for (const char* part : {"/tests/", "/fuzz/", "/testkit/"})
    if (path.find(part) != std::string::npos) return true;
  return false;
}

std::string UnitOf(const std::string& path) {
  const auto dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

// The units each unit includes, from `#include "path"` lines naming a file of the tree.
std::map<std::string, std::set<std::string>> ReadGraph(const fs::path& root) {
  std::map<std::string, std::set<std::string>> graph;
  for (const char* folder : kSourceFolders) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string path = fs::relative(entry.path(), root).generic_string();
      if (LeftOut(path)) continue;
      const std::string unit = UnitOf(path);
      auto& edges = graph[unit];
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        const auto start = line.find("#include \"");
        if (start == std::string::npos || line.find_first_not_of(" \t") != start) continue;
        const auto open = start + 10;
        const auto close = line.find('"', open);
        if (close == std::string::npos) continue;
        const std::string target = line.substr(open, close - open);
        if (!fs::exists(root / target) || LeftOut(target)) continue;
        const std::string to = UnitOf(target);
        if (to != unit) edges.insert(to);
      }
    }
  }
  return graph;
}

std::string FolderOf(const std::string& unit) {
  const auto slash = unit.rfind('/');
  return slash == std::string::npos ? std::string() : unit.substr(0, slash);
}

// Strongly connected components whose units lie in more than one folder (Tarjan, iterative).
std::vector<std::vector<std::string>> Circles(const std::map<std::string, std::set<std::string>>& graph) {
  std::map<std::string, int> index, low;
  std::set<std::string> onStack;
  std::vector<std::string> stack;
  std::vector<std::vector<std::string>> circles;
  int next = 0;
  for (const auto& [start, unused] : graph) {
    if (index.count(start)) continue;
    struct TFrame {
      std::string Unit;
      std::set<std::string>::const_iterator Next;
    };
    static const std::set<std::string> kNone;
    const auto edgesOf = [&](const std::string& u) -> const std::set<std::string>& {
      const auto it = graph.find(u);
      return it == graph.end() ? kNone : it->second;
    };
    std::vector<TFrame> frames{{start, edgesOf(start).begin()}};
    index[start] = low[start] = next++;
    stack.push_back(start);
    onStack.insert(start);
    while (!frames.empty()) {
      TFrame& f = frames.back();
      if (f.Next != edgesOf(f.Unit).end()) {
        const std::string to = *f.Next++;
        if (!index.count(to)) {
          index[to] = low[to] = next++;
          stack.push_back(to);
          onStack.insert(to);
          frames.push_back({to, edgesOf(to).begin()});
        } else if (onStack.count(to)) {
          low[f.Unit] = std::min(low[f.Unit], index[to]);
        }
        continue;
      }
      const std::string unit = f.Unit;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().Unit] = std::min(low[frames.back().Unit], low[unit]);
      if (low[unit] != index[unit]) continue;
      std::vector<std::string> component;
      std::string member;
      do {
        member = stack.back();
        stack.pop_back();
        onStack.erase(member);
        component.push_back(member);
      } while (member != unit);
      const auto inOtherFolder = [&](const std::string& u) { return FolderOf(u) != FolderOf(unit); };
      if (std::any_of(component.begin(), component.end(), inOtherFolder)) {
        std::sort(component.begin(), component.end());
        circles.push_back(component);
      }
    }
  }
  return circles;
}

struct TLayers {
  std::string Folder;
  std::vector<std::string> Subfolders;  // bottom up
};

std::vector<TLayers> ReadLayers(const fs::path& file, bool& ok) {
  std::vector<TLayers> layers;
  std::ifstream in(file);
  ok = bool(in);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      ok = false;
      continue;
    }
    TLayers l{line.substr(0, colon), {}};
    std::istringstream words(line.substr(colon + 1));
    for (std::string w; words >> w;) l.Subfolders.push_back(w);
    layers.push_back(std::move(l));
  }
  return layers;
}

// The rank of a unit's subfolder in a folder's line (for ".", of its top-level folder), -1 when
// the unit lies outside the folder, -2 when its subfolder is not in the line.
int RankIn(const TLayers& layers, const std::string& unit) {
  const std::string prefix = layers.Folder == "." ? std::string() : layers.Folder + "/";
  if (unit.rfind(prefix, 0) != 0) return -1;
  const std::string rest = unit.substr(prefix.size());
  const auto slash = rest.find('/');
  const std::string sub = slash == std::string::npos ? "." : rest.substr(0, slash);
  const auto it = std::find(layers.Subfolders.begin(), layers.Subfolders.end(), sub);
  return it == layers.Subfolders.end() ? -2 : int(it - layers.Subfolders.begin());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: includegraph SOURCE_DIR LAYERS_FILE\n";
    return 2;
  }
  const fs::path root = argv[1];
  bool layersOk = false;
  const auto layers = ReadLayers(argv[2], layersOk);
  if (!layersOk) {
    std::cerr << "cannot read the layers file " << argv[2] << "\n";
    return 2;
  }
  const auto graph = ReadGraph(root);
  int faults = 0;
  for (const auto& circle : Circles(graph)) {
    ++faults;
    std::cout << "circle:";
    for (const auto& u : circle) std::cout << " " << u;
    std::cout << "\n";
  }
  for (const auto& l : layers) {
    for (const auto& [unit, edges] : graph) {
      const int from = RankIn(l, unit);
      if (from == -1) continue;
      if (from == -2) {
        ++faults;
        std::cout << "not in the layers of " << l.Folder << ": " << unit << "\n";
        continue;
      }
      for (const auto& to : edges) {
        const int rank = RankIn(l, to);
        if (rank > from) {
          ++faults;
          std::cout << "runs up: " << unit << " includes " << to << "\n";
        }
      }
    }
  }
  std::cout << graph.size() << " units read, " << faults << " faults\n";
  return faults == 0 ? 0 : 1;
}
