#!/usr/bin/env python3
"""Reference values of the chart's indicator lines, straight from the formulas.

Reads bars (open high low close volume per line, '#' comments) and prints one
line per drawn point: "<indicator> <line> <key> <value>".  Plain arithmetic,
written from the formulas alone, so that the C++ module is checked against an
independent computation.
"""
import math
import sys


def window(seq, i, n):
    return seq[max(0, i - n + 1):i + 1]


def mean(values):
    return sum(values) / len(values)


def sma(seq, n):
    return [mean(window(seq, i, n)) for i in range(len(seq))]


def ema(seq, n):
    out = []
    for i, x in enumerate(seq):
        out.append(x if i == 0 else out[-1] * (n - 1) / (n + 1) + x * 2 / (n + 1))
    return out


def guarded(nums, dens, start):
    out, last = [], start
    for a, b in zip(nums, dens):
        if b != 0:
            last = 100.0 * a / b
        out.append(last)
    return out


def sums(seq, n):
    return [sum(window(seq, i, n)) for i in range(len(seq))]


def main(path):
    o, h, l, c, v = [], [], [], [], []
    with open(path) as f:
        for row in f:
            row = row.split('#')[0].split()
            if not row:
                continue
            for col, val in zip((o, h, l, c, v), row):
                col.append(float(val))
    n = len(c)
    pc = [c[0]] + c[:-1]
    ph = [h[0]] + h[:-1]
    pl = [l[0]] + l[:-1]

    lines = {}
    ma = {m: sma(c, m) for m in (5, 10, 20, 30)}
    lines['MA'] = [('MA%d' % m, ma[m], m) for m in (5, 10, 20, 30)]
    lines['MAVOL'] = [('VOL', v, 1)] + [('MAVOL%d' % m, sma(v, m), m) for m in (5, 10, 20)]

    e12, e26 = ema(c, 12), ema(c, 26)
    dif = [a - b for a, b in zip(e12, e26)]
    dea = ema(dif, 9)
    lines['MACD'] = [('DIF', dif, 1), ('DEA', dea, 1), ('MACD', [2 * (a - b) for a, b in zip(dif, dea)], 1)]

    k, d, j = [], [], []
    rsv, kk, dd = 50.0, 50.0, 50.0
    for i in range(n):
        lo, hi = min(window(l, i, 9)), max(window(h, i, 9))
        if hi != lo:
            rsv = (c[i] - lo) * 100.0 / (hi - lo)
        kk = kk * 2 / 3 + rsv / 3
        dd = dd * 2 / 3 + kk / 3
        k.append(kk)
        d.append(dd)
        j.append(3 * kk - 2 * dd)
    lines['KDJ'] = [('K', k, 1), ('D', d, 1), ('J', j, 1)]

    rsis = []
    for m in (6, 12, 24):
        au, ad, last, out = 0.0, 0.0, 50.0, []
        for i in range(n):
            ch = c[i] - pc[i]
            au = (max(ch, 0.0) + (m - 1) * au) / m
            ad = (max(-ch, 0.0) + (m - 1) * ad) / m
            if au + ad != 0:
                last = au * 100.0 / (au + ad)
            out.append(last)
        rsis.append(out)
    lines['RSI'] = [('RSI1', rsis[0], 1), ('RSI2', rsis[1], 1), ('RSI3', rsis[2], 1)]

    ar = guarded(sums([h[i] - o[i] for i in range(n)], 26), sums([o[i] - l[i] for i in range(n)], 26), 0.0)
    br = guarded(sums([max(0.0, h[i] - pc[i]) for i in range(n)], 26),
                 sums([max(0.0, pc[i] - l[i]) for i in range(n)], 26), 0.0)
    lines['ARBR'] = [('AR', ar, 1), ('BR', br, 1)]

    tr, pdm, mdm = [], [], []
    for i in range(n):
        tr.append(max(h[i] - l[i], abs(h[i] - pc[i]), abs(l[i] - pc[i])))
        up, dn = h[i] - ph[i], pl[i] - l[i]
        pdm.append(up if (up > 0 and up > dn) else 0.0)
        mdm.append(dn if (dn > 0 and dn > up) else 0.0)
    pdi = guarded(sums(pdm, 14), sums(tr, 14), 0.0)
    mdi = guarded(sums(mdm, 14), sums(tr, 14), 0.0)
    dx = guarded([abs(a - b) for a, b in zip(pdi, mdi)], [a + b for a, b in zip(pdi, mdi)], 0.0)
    adx = sma(dx, 6)
    adxr = [(adx[i] + adx[max(0, i - 6)]) / 2 for i in range(n)]
    lines['DMI'] = [('PDI', pdi, 14), ('MDI', mdi, 14), ('ADX', adx, 20), ('ADXR', adxr, 26)]

    mid_prev = [(a + b) / 2 for a, b in zip(ph, pl)]
    cr = guarded(sums([max(0.0, h[i] - mid_prev[i]) for i in range(n)], 26),
                 sums([max(0.0, mid_prev[i] - l[i]) for i in range(n)], 26), 0.0)
    lines['CR'] = [('CR', cr, 1), ('MA1', sma(cr, 5), 5), ('MA2', sma(cr, 10), 10), ('MA3', sma(cr, 20), 20)]

    psy = [100.0 * sum(1 for x in window([1 if c[i] > pc[i] else 0 for i in range(n)], t, 12) if x) / 12
           for t in range(n)]
    lines['PSY'] = [('PSY', psy, 1), ('PSYMA', sma(psy, 6), 6)]

    ddd = [a - b for a, b in zip(sma(c, 10), sma(c, 50))]
    lines['DMA'] = [('DDD', ddd, 50), ('DDDMA', sma(ddd, 10), 60)]

    up, lo = [], []
    for i in range(n):
        w = window(c, i, 20)
        m = mean(w)
        sd = math.sqrt(sum((x - m) ** 2 for x in w) / len(w))
        up.append(m + 2 * sd)
        lo.append(m - 2 * sd)
    lines['BOLL'] = [('MID', ma[20], 20), ('UPPER', up, 20), ('LOWER', lo, 20)]

    for ind in ('MA', 'MAVOL', 'MACD', 'KDJ', 'RSI', 'ARBR', 'DMI', 'CR', 'PSY', 'DMA', 'BOLL'):
        for name, values, first in lines[ind]:
            for i in range(first - 1, n):
                print('%s %s %d %.12g' % (ind, name, i - n + 1, values[i]))


if __name__ == '__main__':
    main(sys.argv[1])
