// The chart's indicators over bars from outside: one bar a line, "open high
// low close volume" (anything strtod reads, nan and inf included).  Every
// indicator and every drawn line is computed; the moving averages are
// checked to forget a bar once no window holds it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "technique/Technique.h"

namespace {

std::vector<technique::Bar> ReadBars(const uint8_t* data, size_t size) {
  std::vector<technique::Bar> bars;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  while (std::getline(in, line)) {
    double v[5] = {0, 0, 0, 0, 0};
    const char* at = line.c_str();
    for (double& value : v) {
      char* end = nullptr;
      value = std::strtod(at, &end);
      if (end == at) break;
      at = end;
    }
    bars.push_back(technique::Bar{v[0], v[1], v[2], v[3], v[4]});
  }
  return bars;
}

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The outputs of `id` from bar `from` on are the same whatever the first bar was.
void CheckForgetsTheFirstBar(technique::Id id, const std::vector<technique::Bar>& bars, size_t from) {
  if (bars.size() < 2) return;
  std::vector<technique::Bar> other = bars;
  other[0] = other[1];
  const auto a = technique::Compute(id, bars), b = technique::Compute(id, other);
  for (size_t line = 0; line < a.size(); ++line) {
    for (size_t i = from; i < bars.size(); ++i) {
      if (!Same(a[line][i], b[line][i])) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<technique::Bar> bars = ReadBars(data, size);
  for (int id = 0; id <= technique::kIdCount; ++id) {
    const auto outputs = technique::Compute(static_cast<technique::Id>(id), bars);
    for (const auto& output : outputs) {
      if (output.size() != bars.size()) __builtin_trap();
    }
    const auto lines = technique::Lines(static_cast<technique::Id>(id), bars);
    for (const auto& line : lines) {
      if (line.keys.size() != line.values.size()) __builtin_trap();
    }
  }
  CheckForgetsTheFirstBar(technique::kMA, bars, 30);
  CheckForgetsTheFirstBar(technique::kMAVOL, bars, 20);
  CheckForgetsTheFirstBar(technique::kBOLL, bars, 20);
  CheckForgetsTheFirstBar(technique::kDMA, bars, 60);
  return 0;
}
