/*
 * Turns K-line data from packed local files, today's reply and the query host's reply into bars,
 * and joins them into one history. A package is unpacked, split into lines, and each line is read
 * by a fast number scanner or, failing that, by Qt's JSON parser. AddKLineBlock joins the blocks
 * by date, and MergeTodayKLine puts the current day on the end. Other functions name the package
 * files and tell from which one on the stored set is stale. The functions keep no state between
 * calls, but the joins rely on bars in ascending date order.
 */
#include "KLineRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "JsonRead.h"
#include "SymbolRules.h"
#include "VersionRules.h"
#include "base/ProgramLog.h"
#include "common/MarketStatus.h"
#include "common/TimeUtils.h"
#include "qtservices/Reply.h"
#include "zlibwrap/ZLibWrap.h"

namespace stock {
namespace {

const wchar_t kTodayFailed[] = L"StockKLine::FetchKLine Failed.";
const wchar_t kTodayParse[] = L"StockKLine::FetchKLine Json Parse Error Code: %d";
const wchar_t kTodayError[] = L"StockKLine::FetchKLine Response Error Code: %d";

// Expects nine readable values in the column order shared by package lines and query rows. Last
// comes before low there, so a slip in the indexes would swap two plausible prices unnoticed.
void SetBarFields(KLineItem& bar, const double v[9]) {
  bar.date = reply::UInt32(v[0]);
  bar.preclose = v[1];
  bar.open = v[2];
  bar.high = v[3];
  bar.last = v[4];
  bar.low = v[5];
  bar.vol = reply::UInt64(v[6]);
  bar.amt = v[7];
  bar.tr = v[8];
}

// The four whitespace characters JSON allows; the standard isspace would accept more.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A JSON number at p (strict grammar); its end, or null.
const char* ScanNumber(const char* p, const char* end) {
  const char* q = p;
  if (q < end && *q == '-') ++q;
  if (q >= end) return nullptr;
  // A leading zero stands alone: for "01" the scan ends after the 0, and the caller then refuses
  // the line because a 1 follows where a comma or bracket is due.
  if (*q == '0') {
    ++q;
  } else if (*q >= '1' && *q <= '9') {
    while (q < end && *q >= '0' && *q <= '9') ++q;
  } else {
    return nullptr;
  }
  if (q < end && *q == '.') {
    ++q;
    // A point needs a digit after it, and so does an exponent: "1." and "1e" are not JSON numbers.
    if (q >= end || *q < '0' || *q > '9') return nullptr;
    while (q < end && *q >= '0' && *q <= '9') ++q;
  }
  if (q < end && (*q == 'e' || *q == 'E')) {
    ++q;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q >= end || *q < '0' || *q > '9') return nullptr;
    while (q < end && *q >= '0' && *q <= '9') ++q;
  }
  return q;
}

// A number of the common form, [-](0 | [1-9] digits)[. digits] with at most
// 15 digits and no exponent, scanned and read in one pass: the digits and
// 10^k are exact doubles (below 2^53, k <= 15), so their quotient is rounded
// once, the double from_chars gives.  Its end, or null for any other text
// (read the long way).
const char* ShortDecimal(const char* p, const char* end, double* value) {
  static const double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  const char* first = p;
  uint64_t digits = 0;
  // A very long text may wrap this unsigned sum, which does no harm: the count test below then
  // rejects the number.
  for (; p < end && *p >= '0' && *p <= '9'; ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  int count = static_cast<int>(p - first);
  // Refuses a lone "-", a text such as ".5" and a leading zero as in "05".
  if (count == 0 || (count > 1 && *first == '0')) return nullptr;
  int decimals = 0;
  if (p < end && *p == '.') {
    const char* point = ++p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    decimals = static_cast<int>(p - point);
    if (decimals == 0) return nullptr;
    count += decimals;
  }
  if (count > 15 || (p < end && (*p == 'e' || *p == 'E'))) return nullptr;
  // Stands after the length test, which keeps decimals at 15 or less and so inside kTens. "12.34"
  // gives digits 1234 and decimals 2, hence 1234 / 100.
  const double whole = static_cast<double>(digits) / kTens[decimals];
  *value = negative ? -whole : whole;
  return p;
}

enum class LineKind { NumberArray, Other };

// The common line, an array of plain numbers, read without a document.
// Other shapes (texts, nulls, objects, broken text) are left to Qt's parser.
LineKind ReadNumberArray(const char* p, const char* end, double values[9], int* count) {
  while (p < end && IsSpace(*p)) ++p;
  if (p >= end || *p != '[') return LineKind::Other;
  ++p;
  int n = 0;
  while (p < end && IsSpace(*p)) ++p;
  // An empty array is tested apart, because the loop demands a number after each comma; that is
  // also how "[1,]" is refused.
  if (p < end && *p == ']') {
    ++p;
  } else {
    for (;;) {
      while (p < end && IsSpace(*p)) ++p;
      double v = 0;
      const char* stop = ShortDecimal(p, end, &v);
      if (!stop) {
        stop = ScanNumber(p, end);
        if (!stop) return LineKind::Other;
        // Every element must read, not only the nine kept: a number out of
        // range anywhere leaves the line to Qt's parser, which refuses it.
        const auto result = std::from_chars(p, stop, v);
        if (result.ec != std::errc() || !std::isfinite(v)) return LineKind::Other;
      }
      // Elements past the ninth are checked and counted but not stored.
      if (n < 9) values[n] = v;
      ++n;
      p = stop;
      while (p < end && IsSpace(*p)) ++p;
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      if (p < end && *p == ']') {
        ++p;
        break;
      }
      return LineKind::Other;
    }
  }
  while (p < end && IsSpace(*p)) ++p;
  // Text after the closing bracket makes the line invalid JSON, so the verdict is left to Qt's
  // parser.
  if (p != end) return LineKind::Other;
  *count = n;
  return LineKind::NumberArray;
}

// Adds at most one bar per line. Both ways of reading agree on short arrays: "[1,2]" still adds a
// bar, with its default values. A line that is no valid JSON adds nothing.
void AppendLine(std::vector<KLineItem>& block, const char* begin, const char* end) {
  double values[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  int count = 0;
  if (ReadNumberArray(begin, end, values, &count) == LineKind::NumberArray) {
    KLineItem bar;
    if (count > 8) SetBarFields(bar, values);
    block.push_back(bar);
    return;
  }
  QJsonParseError error;
  // The byte array borrows the text without copying it, so the text must stay alive until the
  // parse is done.
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(begin, static_cast<int>(end - begin)), &error);
  if (error.error != QJsonParseError::NoError) return;
  KLineItem bar;
  if (document.isArray() && document.array().size() > 8) {
    const QJsonArray array = document.array();
    // Elements that are not numbers, such as null or a text, become 0 here.
    for (int i = 0; i < 9; ++i) values[i] = array.at(i).toDouble();
    SetBarFields(bar, values);
  }
  block.push_back(bar);
}

}  // namespace

std::wstring KLinePackagePath(const std::wstring& symbol, int code, int n) {
  if (!IsSafeSymbol(symbol)) return std::wstring();
  const std::wstring folder = stock::GetKLineFilePath(symbol.c_str());
  if (folder.empty()) return folder;
  return folder + L"/" + std::to_wstring(code) + L"." + std::to_wstring(n) + L".dat";
}

std::vector<int> KLinePackagesOnDisk(const std::wstring& symbol, int code) {
  std::vector<int> numbers;
  if (!IsSafeSymbol(symbol)) return numbers;
  const QString folder = QString::fromStdWString(stock::GetKLineFilePath(symbol.c_str()));
  // An empty path must not reach QDir, which takes it as the current directory and would list the
  // files there.
  if (folder.isEmpty()) return numbers;
  const QString prefix = QString::number(code) + QLatin1Char('.');
  const QStringList names = QDir(folder).entryList({prefix + QLatin1String("*.dat")}, QDir::Files | QDir::Hidden);
  for (const QString& name : names) {
    // The 4 is the length of ".dat". With code 101, "101.12.dat" has 10 characters and a prefix of
    // 4, which leaves 10 - 4 - 4 = 2 characters, "12".
    const QString middle = name.mid(prefix.size(), name.size() - prefix.size() - 4);
    bool ok = false;
    const int n = middle.toInt(&ok);
    // "007" or "+7" is no name of ours.
    if (ok && n >= 0 && QString::number(n) == middle) numbers.push_back(n);
  }
  // Sorted as numbers; the directory listing goes by name and would put 10 before 2.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Returns the number of the first package to load again, or -1 when none is stored. The versions
// are not tested for equality here: an unchanged one also gives the last package. With 5 packages
// stored, meta "12.3" against "11.9" gives 0 because the part before the dot rose, while "11.10"
// against "11.9" gives 4. Without a dot in both texts the answer is the last package too.
int FirstStalePackage(const std::wstring& meta, const std::wstring& stored, int rights, int stored_count) {
  if (stored_count < 1) return -1;
  if (rights == kRightsForward) return 0;
  const size_t meta_dot = meta.find(L'.'), stored_dot = stored.find(L'.');
  if (meta_dot != std::wstring::npos && stored_dot != std::wstring::npos &&
      CompareVersions(meta.substr(0, meta_dot), stored.substr(0, stored_dot)) > 0)
    return 0;
  return stored_count - 1;
}

std::vector<KLineItem> ParseKLinePackageText(const char* text, std::size_t size) {
  std::vector<KLineItem> block;
  if (!text) return block;
  // Only a guess at the number of bars; with shorter lines the vector simply grows.
  block.reserve(size / 48);
  const char* end = text + size;
  const char* line = text;
  while (line < end) {
    // The last line may lack its line feed and then ends with the text. A carriage return before
    // the feed stays on the line and is skipped there as whitespace.
    const char* feed = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* stop = feed ? feed : end;
    if (stop > line) AppendLine(block, line, stop);
    line = stop + 1;
  }
  return block;
}

std::vector<KLineItem> ReadKLinePackage(const std::wstring& path) {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  if (path.empty() || !GZipExtract(path.c_str(), &data, &size)) return std::vector<KLineItem>();
  std::vector<KLineItem> block = ParseKLinePackageText(reinterpret_cast<const char*>(data), size);
  // The bars hold numbers, not pointers into the text, so the buffer can go before they are
  // returned.
  delete[] data;
  return block;
}

// Both lists must be in ascending date order, since the quick cases compare only their ends.
// Duplicate dates are removed on the merging path alone; the quick cases take a block as it is.
void AddKLineBlock(std::vector<KLineItem>& bars, std::vector<KLineItem> block) {
  if (block.empty()) return;
  if (bars.empty()) {
    bars = std::move(block);
    return;
  }
  if (block.back().date < bars.front().date) {
    // Loads read the newest package first: most blocks go in front, and an
    // insertion into the grown vector moves bars in place.
    bars.insert(bars.begin(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    return;
  }
  if (block.front().date > bars.back().date) {
    bars.insert(bars.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    return;
  }
  // Reached when the date ranges touch or overlap. Cached dates 3, 5 and block dates 4, 5 merge to
  // 3, 4, 5, 5, and the duplicate pass leaves 3, 4, 5 with the cached 5.
  std::vector<KLineItem> merged;
  merged.reserve(bars.size() + block.size());
  // Equal dates: the cached bar first, so that the duplicate pass keeps it.
  std::merge(bars.begin(), bars.end(), block.begin(), block.end(), std::back_inserter(merged),
             [](const KLineItem& b, const KLineItem& a) { return b.date < a.date; });
  merged.erase(std::unique(merged.begin(), merged.end(),
                           [](const KLineItem& a, const KLineItem& b) { return a.date == b.date; }),
               merged.end());
  bars.swap(merged);
}

bool ParseTodayKLine(const char* data, std::size_t size, KLineItem* bar) {
  if (!data || size == 0) return false;
  const reply::Reply answer =
      reply::ReadBody(data, size, {nullptr, kTodayError, kTodayParse}, reply::EmptyBody::Unreadable);
  const QJsonObject& root = answer.root;
  if (!answer.ok()) return false;
  const QJsonObject payload = root.value(QStringLiteral("data")).toObject();
  KLineItem today;
  const QJsonArray list = payload.value(QStringLiteral("list")).toArray();
  if (!list.isEmpty()) {
    // The date stands beside the list, not among the bar's own fields, so it is read on its own.
    today.date = json::DigitsNumber(payload.value(QStringLiteral("date")).toString());
    const QJsonObject first = list.at(0).toObject();
    // The bar is wrapped in an object under a key that is not looked at; the first entry is taken.
    // The emptiness test is needed because begin() of an empty object must not be dereferenced.
    const QJsonObject fields = first.isEmpty() ? QJsonObject() : first.begin().value().toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      const QString name = it.key();
      const double value = it.value().toDouble();
      if (name == QLatin1String("preclose")) today.preclose = value;
      else if (name == QLatin1String("open")) today.open = value;
      else if (name == QLatin1String("high")) today.high = value;
      else if (name == QLatin1String("last")) today.last = value;
      else if (name == QLatin1String("low")) today.low = value;
      else if (name == QLatin1String("vol")) today.vol = reply::UInt64(value);
      else if (name == QLatin1String("amt")) today.amt = value;
      else if (name == QLatin1String("tr")) today.tr = value;
    }
  }
  // Also covers an empty list and a missing vol field, as both leave the volume at 0. The caller's
  // bar is then left untouched.
  if (today.vol == 0) return false;
  *bar = today;
  return true;
}

std::vector<KLineItem> ParseQueryKLines(const char* data, std::size_t size) {
  std::vector<KLineItem> bars;
  if (!data || size == 0) return bars;
  // The query host's reply is read whatever its errno says.
  const reply::Reply answer = reply::ReadBody(data, size, reply::LogTexts{nullptr, nullptr, nullptr});
  if (!answer.parsed()) return bars;
  const QJsonArray list = answer.root
                              .value(QStringLiteral("data")).toObject()
                              .value(QStringLiteral("foo")).toObject()
                              .value(QStringLiteral("list")).toArray();
  for (const QJsonValue& element : list) {
    // An element that is not an array reads as an empty one and still gives a bar, with zeros in
    // all nine fields.
    const QJsonArray array = element.toArray();
    double values[9];
    for (int i = 0; i < 9; ++i) values[i] = array.at(i).toDouble();  // a missing element reads 0
    KLineItem bar;
    SetBarFields(bar, values);
    bars.push_back(bar);
  }
  return bars;
}

namespace {

// Keeps the date, open and preclose of the running week or month. Volume, amount and tr are added
// up, so the history must not yet include the day being merged.
void MergeInto(KLineItem& newest, const KLineItem& today) {
  newest.high = std::max(newest.high, today.high);
  if (today.low <= newest.low) newest.low = today.low;
  newest.vol += today.vol;
  newest.last = today.last;
  newest.amt += today.amt;
  newest.tr += today.tr;
}

void Append(std::vector<KLineItem>& history, const KLineItem& today, int count) {
  history.push_back(today);
  // Removes at most one bar, so a history already longer than count keeps its length. The cast
  // keeps the comparison signed; a negative count would otherwise turn into a huge unsigned one.
  if (static_cast<long long>(history.size()) > count) history.erase(history.begin());
}

}  // namespace

void MergeTodayKLine(std::vector<KLineItem>& history, KLineItem today, int period, int rights, int count) {
  // With no earlier bar there is nothing to scale by or merge with, so today goes in unchanged and
  // count is not applied.
  if (history.empty()) {
    history.push_back(today);
    return;
  }
  // This reference becomes invalid once Append grows the vector, so it must not be used after such
  // a call.
  KLineItem& newest = history.back();
  // A preclose of 0 gives no factor: the bar stays as the server sent it.
  if (rights == kRightsBackward && today.preclose != 0) {
    // Rescales today to the price level of the history. With a newest last of 20 and a preclose of
    // 10 today, an open of 10.5 becomes 21 and a last of 11 becomes 22. The preclose is the
    // divisor in all four lines, so it has to be replaced after them.
    const double base = newest.last;
    today.open = base * today.open / today.preclose;
    today.high = base * today.high / today.preclose;
    today.low = base * today.low / today.preclose;
    today.last = base * today.last / today.preclose;
    today.preclose = base;
  }
  switch (period) {
    case kPeriodDay:
      // If the history already has this date, its bar wins and today is dropped.
      if (newest.date != today.date) Append(history, today, count);
      break;
    case kPeriodWeek:
      if (common::IsSameWeek(today.date, newest.date))
        MergeInto(newest, today);
      else
        Append(history, today, count);
      break;
    case kPeriodMonth:
      // Dates are yyyymmdd numbers: 20240105 and 20240131 both give year 2024 and month 1 (105 /
      // 100 and 131 / 100), so they share a bar.
      if (today.date / 10000 == newest.date / 10000 && (today.date % 10000) / 100 == (newest.date % 10000) / 100)
        MergeInto(newest, today);
      else
        Append(history, today, count);
      break;
    default:
      // Other periods get today as a new bar, without a look at the dates.
      Append(history, today, count);
      break;
  }
}

}  // namespace stock
