// vantrel-layer-check: the source tree's layers, checked. Each folder of src/ is a layer;
// a file may include headers of its own layer and of the layers below it, never above,
// and no two modules (a header and its source file) may include each other through a
// cycle. Prints every offending include and cycle; exits 1 when there is one.
//
//   vantrel-layer-check SRC_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top. Keep in step with the README's layout section.
const std::vector<std::string> kLayers = {
    "common",   // text, little-endian values, the frame buffer: no emulator knowledge
    "z80",      // the processor
    "formats",  // file formats as pure functions over bytes
    "png",      // the PNG writer through libpng: a library of its own, outside the core
    "devices",  // the chips and peripherals, each on its own state
    "machine",  // the wiring: bus, configurations, traps, frames
    "monitor",  // the debugger's view of a machine
    "host",     // host service interfaces, their headless versions, files
    "session",  // what the front ends share: files behind media, pacing, loaders
    "capture",  // video files through FFmpeg: the vantrel_avi library, outside the core
    "ui",       // the desktop front end
    "app",      // the programs' entry points
};

int rank_of(const std::string& layer) {
  const auto found = std::find(kLayers.begin(), kLayers.end(), layer);
  return found == kLayers.end() ? -1 : static_cast<int>(found - kLayers.begin());
}

// "machine/bus.cpp" and "machine/bus.h" are module "machine/bus".
std::string module_of(const std::string& relative) {
  const fs::path path(relative);
  return (path.parent_path() / path.stem()).generic_string();
}

std::string layer_of(const std::string& relative) { return relative.substr(0, relative.find('/')); }

// The quoted name of an #include "..." line; empty for any other line.
std::string quoted_include(const std::string& line) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return {};
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || line[at] != '"') return {};
  const size_t end = line.find('"', at + 1);
  return end == std::string::npos ? std::string() : line.substr(at + 1, end - at - 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantrel-layer-check SRC_DIR\n");
    return 2;
  }
  const fs::path root(argv[1]);
  std::map<std::string, std::set<std::string>> edges;  // module -> modules it includes
  int problems = 0;

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && (entry.path().extension() == ".h" || entry.path().extension() == ".cpp"))
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, root).generic_string();
    const std::string layer = layer_of(relative);
    const int rank = rank_of(layer);
    if (rank < 0) {
      std::printf("%s: folder %s is no layer (add it to the table in tools/layer_check.cpp)\n", relative.c_str(),
                  layer.c_str());
      ++problems;
      continue;
    }
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string target = quoted_include(line);
      if (target.empty()) continue;
      const int target_rank = rank_of(layer_of(target));
      if (target_rank < 0 || !fs::exists(root / target)) {
        std::printf("%s:%d: includes %s, which is not in the source tree's layers\n", relative.c_str(), number,
                    target.c_str());
        ++problems;
      } else if (target_rank > rank) {
        std::printf("%s:%d: includes %s: layer %s may not include the higher layer %s\n", relative.c_str(), number,
                    target.c_str(), layer.c_str(), layer_of(target).c_str());
        ++problems;
      }
      if (module_of(target) != module_of(relative)) edges[module_of(relative)].insert(module_of(target));
    }
  }

  // Depth-first search; a module met again while still on the path closes a cycle.
  std::map<std::string, int> state;  // 0 unvisited, 1 on the path, 2 done
  std::vector<std::string> path;
  std::set<std::string> reported;
  std::function<void(const std::string&)> visit = [&](const std::string& module) {
    state[module] = 1;
    path.push_back(module);
    for (const std::string& next : edges[module]) {
      if (state[next] == 1) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) cycle += *it + " -> ";
        cycle += next;
        if (reported.insert(cycle).second) {
          std::printf("include cycle: %s\n", cycle.c_str());
          ++problems;
        }
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[module] = 2;
  };
  for (const auto& [module, targets] : edges)
    if (state[module] == 0) visit(module);

  if (problems) {
    std::printf("%d layering problem(s)\n", problems);
    return 1;
  }
  std::printf("layers in order: %zu files, no upward include, no cycle\n", files.size());
  return 0;
}
