#include "technique/Technique.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using technique::Bar;
using technique::DrawnLine;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<Bar> ReadBars(const std::string& path) {
  std::vector<Bar> bars;
  std::ifstream in(path);
  std::string row;
  while (std::getline(in, row)) {
    row = row.substr(0, row.find('#'));
    std::istringstream fields(row);
    Bar bar;
    if (fields >> bar.open >> bar.high >> bar.low >> bar.close >> bar.volume) bars.push_back(bar);
  }
  return bars;
}

// indicator -> line -> key -> value, as the reference script prints them.
typedef std::map<std::string, std::map<std::string, std::map<long, double>>> Reference;

Reference RunReference() {
  Reference reference;
  const std::string command =
      std::string("'") + Env("QUORVANE_PYTHON") + "' '" + Env("TECHNIQUE_SCRIPT") + "' '" + Env("TECHNIQUE_BARS") + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return reference;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::istringstream fields(buffer);
    std::string indicator, line;
    long key = 0;
    double value = 0;
    if (fields >> indicator >> line >> key >> value) reference[indicator][line][key] = value;
  }
  EXPECT_EQ(pclose(pipe), 0);
  return reference;
}

const std::vector<std::pair<technique::Id, std::string>> kIndicators = {
    {technique::kMA, "MA"},     {technique::kMAVOL, "MAVOL"}, {technique::kMACD, "MACD"}, {technique::kKDJ, "KDJ"},
    {technique::kRSI, "RSI"},   {technique::kARBR, "ARBR"},   {technique::kDMI, "DMI"},   {technique::kCR, "CR"},
    {technique::kPSY, "PSY"},   {technique::kDMA, "DMA"},     {technique::kBOLL, "BOLL"}};

// Every point of every line, key and value, against the script's output on
// a fixture with flat opening bars, gaps, a suspension and flat runs.
TEST(TechniqueTest, EveryLineMatchesTheReferenceScript) {
  const std::vector<Bar> bars = ReadBars(Env("TECHNIQUE_BARS"));
  ASSERT_GE(bars.size(), 200u);
  const Reference reference = RunReference();
  ASSERT_EQ(reference.size(), kIndicators.size());
  for (const auto& indicator : kIndicators) {
    SCOPED_TRACE(indicator.second);
    const auto& expected = reference.at(indicator.second);
    const std::vector<DrawnLine> lines = technique::Lines(indicator.first, bars);
    ASSERT_EQ(lines.size(), expected.size());
    ASSERT_EQ(technique::LineNames(indicator.first).size(), lines.size());
    for (const DrawnLine& line : lines) {
      SCOPED_TRACE(line.name);
      ASSERT_EQ(expected.count(line.name), 1u);
      const auto& points = expected.at(line.name);
      ASSERT_EQ(line.keys.size(), points.size());
      for (size_t i = 0; i < line.keys.size(); ++i) {
        const long key = static_cast<long>(line.keys[i]);
        ASSERT_EQ(points.count(key), 1u) << "key " << key;
        EXPECT_NEAR(line.values[i], points.at(key), 1e-6) << "key " << key;
      }
    }
  }
}

std::vector<Bar> Rising(int count) {
  std::vector<Bar> bars;
  for (int i = 0; i < count; ++i) {
    const double close = 10 + 0.1 * i;
    bars.push_back(Bar{close - 0.05, close + 0.1, close - 0.1, close, 100.0 + i});
  }
  return bars;
}

// Lines start at their first drawn bar: no point at all before it.
TEST(TechniqueTest, LinesStartAtTheirFirstDrawnBar) {
  struct Case {
    int bars;
    technique::Id id;
    std::vector<size_t> points;  // per line, in list order
    long first_key;              // key of the first line's first point
  };
  const std::vector<Case> cases = {
      {4, technique::kMA, {0, 0, 0, 0}, 0},
      {4, technique::kMACD, {4, 4, 4}, -3},
      {30, technique::kMA, {26, 21, 11, 1}, -25},
      {30, technique::kDMI, {17, 17, 11, 5}, -16},
      {59, technique::kDMA, {10, 0}, -9},
      {60, technique::kDMA, {11, 1}, -10},
      {0, technique::kBOLL, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bars << " bars, id " << c.id);
    const std::vector<DrawnLine> lines = technique::Lines(c.id, Rising(c.bars));
    ASSERT_EQ(lines.size(), c.points.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].keys.size(), c.points[i]) << lines[i].name;
    if (!lines[0].keys.empty()) {
      EXPECT_EQ(lines[0].keys.front(), c.first_key);
      EXPECT_EQ(lines[0].keys.back(), 0);
    }
  }
}

// The first bar: its previous close is its own close, and ratios without a
// denominator start at 50 (RSV, RSI) or 0.
TEST(TechniqueTest, FirstBarOfAFlatStart) {
  const std::vector<Bar> flat(3, Bar{10, 10, 10, 10, 0});
  auto first = [&flat](technique::Id id, size_t output) { return technique::Compute(id, flat)[output][0]; };
  EXPECT_DOUBLE_EQ(first(technique::kKDJ, 0), 50);
  EXPECT_DOUBLE_EQ(first(technique::kRSI, 0), 50);
  EXPECT_DOUBLE_EQ(first(technique::kARBR, 0), 0);
  EXPECT_DOUBLE_EQ(first(technique::kCR, 0), 0);
  EXPECT_DOUBLE_EQ(first(technique::kDMI, 0), 0);
  EXPECT_DOUBLE_EQ(first(technique::kPSY, 0), 0);
  EXPECT_DOUBLE_EQ(first(technique::kMACD, 2), 0);
  EXPECT_TRUE(technique::Compute(technique::kIdCount, flat).empty());
}

// A wavy series, so that every indicator moves.
std::vector<Bar> Wavy(int count) {
  std::vector<Bar> bars;
  for (int i = 0; i < count; ++i) {
    const double close = 20 + 3 * std::sin(i * 0.37) + 0.05 * i;
    bars.push_back(Bar{close - 0.2 * std::cos(i * 1.3), close + 0.3 + 0.1 * std::sin(i), close - 0.25, close,
                       1000.0 + 400 * std::sin(i * 0.71)});
  }
  return bars;
}

// One bad bar (a non-finite price, a huge volume) reaches only the windows
// that hold it: every later value is the one of the series without it, to
// the bit.
TEST(TechniqueTest, ABadBarReachesOnlyTheWindowsThatHoldIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    technique::Id id;
    size_t output;
    double Bar::*field;
    double bad;
    size_t clean_after;  // bars after the bad one until no window holds it
  };
  const std::vector<Case> cases = {
      {technique::kMA, 0, &Bar::close, nan, 5},
      {technique::kMA, 3, &Bar::close, inf, 30},
      {technique::kMAVOL, 0, &Bar::volume, 1e18, 5},
      {technique::kMAVOL, 2, &Bar::volume, 1e18, 20},
      {technique::kMAVOL, 1, &Bar::volume, nan, 10},
      {technique::kBOLL, 0, &Bar::close, nan, 20},
      {technique::kBOLL, 1, &Bar::close, -inf, 20},
      {technique::kDMA, 1, &Bar::close, nan, 59},
      {technique::kCR, 3, &Bar::high, nan, 46},
      {technique::kDMI, 2, &Bar::high, nan, 20},
      {technique::kDMI, 3, &Bar::high, inf, 26},
  };
  const size_t bad_at = 12, count = 130;
  const std::vector<Bar> clean = Wavy(count);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " output " << c.output << " bad " << c.bad);
    std::vector<Bar> spoiled = clean;
    spoiled[bad_at].*c.field = c.bad;
    const std::vector<double> want = technique::Compute(c.id, clean).at(c.output);
    const std::vector<double> got = technique::Compute(c.id, spoiled).at(c.output);
    ASSERT_EQ(got.size(), count);
    for (size_t i = 0; i < bad_at; ++i) EXPECT_EQ(got[i], want[i]) << "bar " << i;
    for (size_t i = bad_at + c.clean_after; i < count; ++i) {
      ASSERT_TRUE(std::isfinite(got[i])) << "bar " << i;
      EXPECT_EQ(got[i], want[i]) << "bar " << i;
    }
  }
}

// A mean of windows that hold only zeros is zero, not a rounding residue.
TEST(TechniqueTest, WindowsOfZerosAverageToZero) {
  std::vector<Bar> bars = Rising(25);
  const std::vector<Bar> flat(40, bars.back());
  bars.insert(bars.end(), flat.begin(), flat.end());
  const std::vector<std::vector<double>> psy = technique::Compute(technique::kPSY, bars);
  // PSY is 0 once 12 flat bars have passed, PSYMA once 6 such values have.
  for (size_t i = 25 + 12 + 6; i < bars.size(); ++i) {
    EXPECT_EQ(psy[0][i], 0) << "bar " << i;
    EXPECT_EQ(psy[1][i], 0) << "bar " << i;
  }
}

}  // namespace
