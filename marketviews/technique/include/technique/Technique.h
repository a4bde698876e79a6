#pragma once
// The chart's technical indicators: plain C++, no Qt, bars in, one array per
// output line out (one value per bar, oldest first).
//
// Formulas, with the parameters the chart panes show:
//  - The first bar's previous close (and previous high, low and middle
//    price) is its own.
//  - MA(N): simple mean of the last N values; fewer at the start, the mean
//    of what there is.
//  - EMA(N): seeded with the first value, then prev + 2/(N+1) * (x - prev).
//  - A ratio whose denominator is 0 keeps the line's previous value; on the
//    first bar that is 50 for RSV and RSI and 0 for every other line.
//  MA(5,10,20,30)   MA5, MA10, MA20, MA30 of the close.
//  MAVOL(5,10,20)   MA5, MA10, MA20 of the volume.
//  MACD(12,26,9)    EMA12, EMA26 of the close, DIF = EMA12 - EMA26,
//                   DEA = EMA9 of DIF.
//  KDJ(9,3,3)       RSV = (C - lowest low) / (highest high - lowest low) * 100
//                   over the last <= 9 bars; K = (2 K' + RSV) / 3,
//                   D = (2 D' + K) / 3, both from 50; J = 3K - 2D.
//  RSI(6,12,24)     up = max(C - C', 0), down = max(C' - C, 0), each smoothed
//                   (x + (N - 1) prev) / N from 0; RSI = up / (up + down) * 100.
//  ARBR(26)         over the last <= 26 bars: AR = sum(H - O) / sum(O - L) * 100,
//                   BR = sum(max(H - C', 0)) / sum(max(C' - L, 0)) * 100.
//  DMI(14,6)        TR = max(H - L, |H - C'|, |L - C'|); +DM = H - H' when it
//                   is above 0 and above L' - L, else 0; -DM likewise with
//                   L' - L; over the last <= 14 bars PDI = sum(+DM) / sum(TR) * 100,
//                   MDI = sum(-DM) / sum(TR) * 100; DX = |PDI - MDI| / (PDI + MDI) * 100;
//                   ADX = MA6 of DX; ADXR = (ADX + ADX six bars before) / 2
//                   (the first ADX for the first six bars).
//  CR(26,5,10,20)   M' = (H' + L') / 2 of the previous bar; over the last <= 26
//                   bars CR = sum(max(H - M', 0)) / sum(max(M' - L, 0)) * 100;
//                   MA5, MA10, MA20 of CR, not shifted.
//  PSY(12,6)        rising closes (C > C') among the last <= 12 bars / 12 * 100;
//                   PSYMA = MA6 of PSY.
//  DMA(10,50,10)    DDD = MA10 - MA50 of the close; DDDMA = MA10 of DDD.
//  BOLL(20,2)       MID = MA20 of the close; UPPER/LOWER = MID +/- 2 * the
//                   population standard deviation of the last <= 20 closes.
#include <string>
#include <vector>

namespace technique {

struct Bar {
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double volume = 0;  // in lots
};

// The order of the chart container's indicator lists.
enum Id { kMA, kMAVOL, kMACD, kKDJ, kRSI, kARBR, kDMI, kCR, kPSY, kDMA, kBOLL, kIdCount };

// Outputs in order:
//  MA: MA5 MA10 MA20 MA30 | MAVOL: MA5 MA10 MA20 | MACD: EMA12 EMA26 DIF DEA
//  KDJ: K D J | RSI: RSI6 RSI12 RSI24 | ARBR: AR BR | DMI: PDI MDI ADX ADXR
//  CR: CR MA5 MA10 MA20 | PSY: PSY PSYMA | DMA: DDD DDDMA | BOLL: MID UPPER LOWER
// The outputs above, in that order; each holds one value per bar.  None for
// an unknown id.
std::vector<std::vector<double>> Compute(Id id, const std::vector<Bar>& bars);

// One drawn line: its name and its points, from the line's first drawn bar
// on; the key of bar j (0 the oldest) of n is j - n + 1, so the newest is 0.
struct DrawnLine {
  std::string name;
  std::vector<double> keys;
  std::vector<double> values;
};

// The names of the chart's lines of an indicator, in list order.
std::vector<std::string> LineNames(Id id);

// The chart's lines:
//  MACD  DIF, DEA, MACD = (DIF - DEA) * 2, every bar
//  KDJ   K, D, J; RSI RSI1..3; ARBR AR, BR: every bar
//  DMI   PDI, MDI from bar 14, ADX from 20, ADXR from 26
//  CR    CR every bar, MA1 from 5, MA2 from 10, MA3 from 20
//  PSY   PSY every bar, PSYMA from 6
//  DMA   DDD from 50, DDDMA from 60
//  BOLL  MID, UPPER, LOWER from 20
//  MAVOL VOL (the volume) every bar, MAVOL5/10/20 from 5/10/20
//  MA    MA5/10/20/30 from 5/10/20/30
std::vector<DrawnLine> Lines(Id id, const std::vector<Bar>& bars);

}  // namespace technique
