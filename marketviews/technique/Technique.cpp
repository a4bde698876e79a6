/*
 * Turns price bars into indicator arrays, and those into the points a chart draws. Compute picks
 * one function per indicator; these share helpers for windowed sums, means, exponential smoothing
 * and guarded ratios, and return arrays as long as the bar list. Lines calls Compute, then follows
 * a constant table that says which array each drawn line takes, its name and its first bar. The
 * position of an array in a function's result is therefore a contract with that table. Results are
 * not kept between calls, so each call recomputes from the bars.
 */
#include "technique/Technique.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace technique {
namespace {

typedef std::vector<double> Line;

Line Closes(const std::vector<Bar>& bars) {
  Line out;
  out.reserve(bars.size());
  for (const Bar& bar : bars) out.push_back(bar.close);
  return out;
}

// Sum of the last n values (fewer at the start), each window summed on its
// own: a running sum would carry one non-finite or huge value, or its
// rounding, into every later window.
Line WindowSum(const Line& values, std::size_t n) {
  Line out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    double sum = 0;
    // The indexes are unsigned, so the size is tested before subtracting; i + 1 - n would wrap
    // near the start. With n = 5, i = 2 sums from 0 and i = 7 sums 3 to 7.
    for (std::size_t j = i + 1 > n ? i + 1 - n : 0; j <= i; ++j) sum += values[j];
    out[i] = sum;
  }
  return out;
}

// Mean of the last n values (fewer at the start).
Line MovingAverage(const Line& values, std::size_t n) {
  Line out = WindowSum(values, n);
  // The divisor must equal the number of values WindowSum added: with n = 5, index 2 divides by 3.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] /= static_cast<double>(std::min(i + 1, n));
  return out;
}

// Each value builds on the one before, so unlike the windowed means a NaN input stays in the line
// to its end.
Line Ema(const Line& values, int n) {
  Line out(values.size());
  const double weight = 2.0 / (n + 1);
  for (std::size_t i = 0; i < values.size(); ++i)
    out[i] = i == 0 ? values[0] : out[i - 1] + weight * (values[i] - out[i - 1]);
  return out;
}

// num / den * 100, or the previous value (first: `first`) when den is 0.
Line Ratio(const Line& num, const Line& den, double first) {
  Line out(num.size());
  double prev = first;
  for (std::size_t i = 0; i < num.size(); ++i) {
    if (den[i] != 0) prev = num[i] / den[i] * 100;
    out[i] = prev;
  }
  return out;
}

// Needs at least one bar; the callers reach it only from loops over the bars.
double PrevClose(const std::vector<Bar>& bars, std::size_t i) { return i == 0 ? bars[0].close : bars[i - 1].close; }

std::vector<Line> Ma(const std::vector<Bar>& bars) {
  const Line close = Closes(bars);
  return {MovingAverage(close, 5), MovingAverage(close, 10), MovingAverage(close, 20), MovingAverage(close, 30)};
}

std::vector<Line> MaVol(const std::vector<Bar>& bars) {
  Line volume;
  for (const Bar& bar : bars) volume.push_back(bar.volume);
  return {MovingAverage(volume, 5), MovingAverage(volume, 10), MovingAverage(volume, 20)};
}

std::vector<Line> Macd(const std::vector<Bar>& bars) {
  const Line close = Closes(bars);
  Line fast = Ema(close, 12), slow = Ema(close, 26), dif(close.size());
  for (std::size_t i = 0; i < close.size(); ++i) dif[i] = fast[i] - slow[i];
  Line dea = Ema(dif, 9);
  // The two averages are not drawn, but they hold positions 0 and 1; Lines and the spec table read
  // DIF at 2 and DEA at 3.
  return {fast, slow, dif, dea};
}

std::vector<Line> Kdj(const std::vector<Bar>& bars) {
  const std::size_t n = bars.size();
  Line k(n), d(n), j(n);
  // All three carry over from bar to bar; rsv lives outside the loop so that a window without any
  // price range reuses the last one.
  double rsv = 50, pk = 50, pd = 50;
  for (std::size_t i = 0; i < n; ++i) {
    double low = bars[i].low, high = bars[i].high;
    // Nine bars at most: i = 8 still starts at 0, i = 9 starts at 1.
    for (std::size_t w = i + 1 > 9 ? i - 8 : 0; w <= i; ++w) {
      low = std::min(low, bars[w].low);
      high = std::max(high, bars[w].high);
    }
    if (high - low != 0) rsv = (bars[i].close - low) / (high - low) * 100;
    // K comes first because D smooths the K of this same bar. From 50 and 50, an RSV of 80 gives K
    // = 60, D = 53.33 and J = 73.33.
    pk = (2 * pk + rsv) / 3;
    pd = (2 * pd + pk) / 3;
    k[i] = pk;
    d[i] = pd;
    j[i] = 3 * pk - 2 * pd;
  }
  return {k, d, j};
}

Line RsiLine(const std::vector<Bar>& bars, int n) {
  Line out(bars.size());
  double up = 0, down = 0, prev = 50;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double change = bars[i].close - PrevClose(bars, i);
    up = (std::max(change, 0.0) + (n - 1) * up) / n;
    down = (std::max(-change, 0.0) + (n - 1) * down) / n;
    // Only the proportion counts, so the first move decides at once: with n = 6 a first change of
    // +0.6 gives up = 0.1, down = 0 and an RSI of 100. Until a close moves, the line stays at 50.
    if (up + down != 0) prev = up / (up + down) * 100;
    out[i] = prev;
  }
  return out;
}

std::vector<Line> Rsi(const std::vector<Bar>& bars) { return {RsiLine(bars, 6), RsiLine(bars, 12), RsiLine(bars, 24)}; }

std::vector<Line> Arbr(const std::vector<Bar>& bars) {
  const std::size_t n = bars.size();
  Line ho(n), ol(n), hc(n), cl(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double pc = PrevClose(bars, i);
    ho[i] = bars[i].high - bars[i].open;
    ol[i] = bars[i].open - bars[i].low;
    // Clamped because a gap can put the whole bar on one side of the previous close: with pc = 10
    // and a high of 9.8 this adds 0, not -0.2.
    hc[i] = std::max(bars[i].high - pc, 0.0);
    cl[i] = std::max(pc - bars[i].low, 0.0);
  }
  return {Ratio(WindowSum(ho, 26), WindowSum(ol, 26), 0), Ratio(WindowSum(hc, 26), WindowSum(cl, 26), 0)};
}

std::vector<Line> Dmi(const std::vector<Bar>& bars) {
  const std::size_t n = bars.size();
  Line tr(n), plus(n), minus(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Bar& bar = bars[i];
    const Bar& prev = bars[i == 0 ? 0 : i - 1];
    const double pc = PrevClose(bars, i);
    // The previous close brings gaps into the range: pc = 10, high = 12, low = 11 gives 2,
    // although the bar itself spans 1.
    tr[i] = std::max({bar.high - bar.low, std::fabs(bar.high - pc), std::fabs(bar.low - pc)});
    const double up = bar.high - prev.high, down = prev.low - bar.low;
    // At most one of the two is non-zero; the strict comparisons leave both at 0 when the moves
    // are equal.
    plus[i] = up > 0 && up > down ? up : 0;
    minus[i] = down > 0 && down > up ? down : 0;
  }
  const Line sum_tr = WindowSum(tr, 14);
  const Line pdi = Ratio(WindowSum(plus, 14), sum_tr, 0);
  const Line mdi = Ratio(WindowSum(minus, 14), sum_tr, 0);
  Line diff(n), total(n);
  for (std::size_t i = 0; i < n; ++i) {
    diff[i] = std::fabs(pdi[i] - mdi[i]);
    total[i] = pdi[i] + mdi[i];
  }
  const Line adx = MovingAverage(Ratio(diff, total, 0), 6);
  Line adxr(n);
  // Index 0 stands in until six earlier bars exist, which also keeps the unsigned i - 6 from
  // wrapping.
  for (std::size_t i = 0; i < n; ++i) adxr[i] = (adx[i] + adx[i >= 6 ? i - 6 : 0]) / 2;
  return {pdi, mdi, adx, adxr};
}

std::vector<Line> Cr(const std::vector<Bar>& bars) {
  const std::size_t n = bars.size();
  Line up(n), down(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Bar& prev = bars[i == 0 ? 0 : i - 1];
    const double mid = (prev.high + prev.low) / 2;
    up[i] = std::max(bars[i].high - mid, 0.0);
    down[i] = std::max(mid - bars[i].low, 0.0);
  }
  const Line cr = Ratio(WindowSum(up, 26), WindowSum(down, 26), 0);
  return {cr, MovingAverage(cr, 5), MovingAverage(cr, 10), MovingAverage(cr, 20)};
}

std::vector<Line> Psy(const std::vector<Bar>& bars) {
  Line rising(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) rising[i] = bars[i].close > PrevClose(bars, i) ? 1 : 0;
  Line psy = WindowSum(rising, 12);
  // Divides by 12 even while the window is shorter, unlike MovingAverage: 3 rising closes in the
  // first 4 bars give 25, not 75.
  for (double& value : psy) value = value / 12 * 100;
  return {psy, MovingAverage(psy, 6)};
}

std::vector<Line> Dma(const std::vector<Bar>& bars) {
  const Line close = Closes(bars);
  const Line fast = MovingAverage(close, 10), slow = MovingAverage(close, 50);
  Line ddd(close.size());
  // Over the first 10 bars both means cover the same closes, so the difference is 0 for finite
  // prices.
  for (std::size_t i = 0; i < close.size(); ++i) ddd[i] = fast[i] - slow[i];
  return {ddd, MovingAverage(ddd, 10)};
}

std::vector<Line> Boll(const std::vector<Bar>& bars) {
  const Line close = Closes(bars);
  const Line mid = MovingAverage(close, 20);
  Line upper(close.size()), lower(close.size());
  for (std::size_t i = 0; i < close.size(); ++i) {
    // Must span the same bars as the 20-bar mean above, since the deviations are taken from
    // mid[i]; i = 25 covers 6 to 25.
    const std::size_t first = i + 1 > 20 ? i - 19 : 0;
    double sq = 0;
    for (std::size_t w = first; w <= i; ++w) sq += (close[w] - mid[i]) * (close[w] - mid[i]);
    const double deviation = std::sqrt(sq / static_cast<double>(i - first + 1));
    upper[i] = mid[i] + 2 * deviation;
    lower[i] = mid[i] - 2 * deviation;
  }
  return {mid, upper, lower};
}

}  // namespace

std::vector<std::vector<double>> Compute(Id id, const std::vector<Bar>& bars) {
  switch (id) {
    case kMA: return Ma(bars);
    case kMAVOL: return MaVol(bars);
    case kMACD: return Macd(bars);
    case kKDJ: return Kdj(bars);
    case kRSI: return Rsi(bars);
    case kARBR: return Arbr(bars);
    case kDMI: return Dmi(bars);
    case kCR: return Cr(bars);
    case kPSY: return Psy(bars);
    case kDMA: return Dma(bars);
    case kBOLL: return Boll(bars);
    default: return {};
  }
}

}  // namespace technique

namespace technique {
namespace {

// Where a drawn line's values come from: an output, the volume, or MACD's bar.
enum Source { kVolume = -1, kMacdBar = -2 };

struct LineSpec {
  const char* name;
  int source;  // output index or a Source
  // Counted from 1: a value of 5 makes Lines start at index 4, where a five-bar window is first
  // full.
  int first_bar;
};

const std::vector<LineSpec>& Specs(Id id) {
  // Indexed by Id, so the rows must keep the enum's order. A row left out at the end would compile
  // and leave that indicator without lines.
  static const std::vector<LineSpec> kSpecs[kIdCount] = {
      {{"MA5", 0, 5}, {"MA10", 1, 10}, {"MA20", 2, 20}, {"MA30", 3, 30}},
      {{"VOL", kVolume, 1}, {"MAVOL5", 0, 5}, {"MAVOL10", 1, 10}, {"MAVOL20", 2, 20}},
      {{"DIF", 2, 1}, {"DEA", 3, 1}, {"MACD", kMacdBar, 1}},
      {{"K", 0, 1}, {"D", 1, 1}, {"J", 2, 1}},
      {{"RSI1", 0, 1}, {"RSI2", 1, 1}, {"RSI3", 2, 1}},
      {{"AR", 0, 1}, {"BR", 1, 1}},
      {{"PDI", 0, 14}, {"MDI", 1, 14}, {"ADX", 2, 20}, {"ADXR", 3, 26}},
      {{"CR", 0, 1}, {"MA1", 1, 5}, {"MA2", 2, 10}, {"MA3", 3, 20}},
      {{"PSY", 0, 1}, {"PSYMA", 1, 6}},
      {{"DDD", 0, 50}, {"DDDMA", 1, 60}},
      {{"MID", 0, 20}, {"UPPER", 1, 20}, {"LOWER", 2, 20}},
  };
  static const std::vector<LineSpec> kNone;
  // For an id out of range the empty list also keeps Lines from indexing the empty result of
  // Compute.
  return id >= 0 && id < kIdCount ? kSpecs[id] : kNone;
}

}  // namespace

std::vector<std::string> LineNames(Id id) {
  std::vector<std::string> names;
  for (const LineSpec& spec : Specs(id)) names.push_back(spec.name);
  return names;
}

std::vector<DrawnLine> Lines(Id id, const std::vector<Bar>& bars) {
  const std::vector<LineSpec>& specs = Specs(id);
  const std::vector<std::vector<double>> outputs = Compute(id, bars);
  // Signed, because the keys below are zero or negative and an unsigned j - n + 1 would wrap.
  const long n = static_cast<long>(bars.size());
  std::vector<DrawnLine> lines;
  for (const LineSpec& spec : specs) {
    DrawnLine line;
    line.name = spec.name;
    // With fewer bars than first_bar the loop does not run, yet the line is still returned, named
    // and empty, so the lines keep matching LineNames.
    for (long j = spec.first_bar - 1; j < n; ++j) {
      double value = 0;
      if (spec.source == kVolume)
        value = bars[j].volume;
      else if (spec.source == kMacdBar)
        value = (outputs[2][j] - outputs[3][j]) * 2;
      else
        value = outputs[spec.source][j];
      // With 30 bars, MA5 starts at j = 4 with key -25 and ends at j = 29 with key 0.
      line.keys.push_back(static_cast<double>(j - n + 1));
      line.values.push_back(value);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace technique
