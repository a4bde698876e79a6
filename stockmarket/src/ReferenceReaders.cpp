/*
 * Turns the bodies of reference replies into plain lists: stocks, plates, indexes, the plates of
 * each stock, holidays, and the version and package counts of K-line data. The functions share no
 * state and can be called in any order; each fills what its caller passes in or returns a value.
 * Most bodies are JSON and go through Read and often ReadItems, while the K-line metadata is lines
 * of "key:value" split by ForEachMetaLine. Where a function returns bool, false means the input
 * could not be used.
 */
#include "ReferenceReaders.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "JsonRead.h"
#include "base/ProgramLog.h"
#include "qtservices/Reply.h"
#include "stockmarket/KLineTypes.h"

namespace stock {
namespace refdata {
namespace {

// Case does not matter, so "gem" and "GEM" both give 4. An unknown or missing board falls through
// to 1.
int BoardKind(const QString& board) {
  if (board.compare(QLatin1String("MB"), Qt::CaseInsensitive) == 0) return 6;
  if (board.compare(QLatin1String("GEM"), Qt::CaseInsensitive) == 0) return 4;
  if (board.compare(QLatin1String("SME"), Qt::CaseInsensitive) == 0) return 5;
  return 1;
}

// Items of an array of objects; false when it is no array.
bool ReadItems(const QJsonValue& value, const char* code_key, std::vector<BaseInfoItem>* items,
               int (*kind_of)(const QJsonObject&)) {
  // An empty array passes as a valid list without items; only a value that is no array fails.
  // Items are appended to what the vector already holds.
  if (!value.isArray()) return false;
  for (const QJsonValue& element : value.toArray()) {
    const QJsonObject o = element.toObject();
    BaseInfoItem item;
    item.code = reply::Text(o.value(QLatin1String(code_key)));
    item.name = reply::Text(o.value(QStringLiteral("n")));
    item.pinyin = reply::Text(o.value(QStringLiteral("py")));
    item.kind = kind_of(o);
    items->push_back(std::move(item));
  }
  return true;
}

int StockKind(const QJsonObject& o) { return BoardKind(o.value(QStringLiteral("b")).toString()); }
// Type 1 stays 1 and type 3 becomes 2. Everything else, including a missing or non-numeric "t",
// gives 0, which ReadPlateLists drops.
int PlateKind(const QJsonObject& o) {
  const int t = o.value(QStringLiteral("t")).toInt(0);
  return t == 1 ? 1 : (t == 3 ? 2 : 0);
}
// Index rows have no kind of their own; this fills the kind_of slot of ReadItems.
int NoKind(const QJsonObject&) { return 0; }

// An empty body is treated as unreadable, so callers report a failed load instead of an empty
// list.
reply::Reply Read(const char* data, size_t size, const wchar_t* error_line, const wchar_t* parse_line) {
  return reply::ReadBody(data, size, {nullptr, error_line, parse_line}, reply::EmptyBody::Unreadable);
}

// Calls `line(key, value)` for each "key:value" line until it answers false.
template <class Line>
void ForEachMetaLine(const char* text, size_t size, Line line) {
  if (!text) return;
  const char* end = text + size;
  const char* p = text;
  while (p < end) {
    const char* feed = std::find(p, end, '\n');
    // The first colon splits the line, so the value may contain more of them: 600000:{"d":{"b":2}}
    // gives the key 600000 and the value {"d":{"b":2}}. The search ends at the feed, so a line
    // without a colon yields `feed` and is skipped.
    const char* colon = std::find(p, feed, ':');
    if (colon != feed && !line(std::string(p, colon), std::string(colon + 1, feed))) return;
    // The last line may lack its feed; stepping on would move p beyond one past the end.
    if (feed == end) return;
    p = feed + 1;
  }
}

}  // namespace

// Shanghai is read first and a failure there skips Shenzhen. If only "sz" is missing, `shanghai`
// is already filled when false comes back, so use the lists only after true.
bool ReadStockLists(const char* data, size_t size, std::vector<BaseInfoItem>* shanghai,
                    std::vector<BaseInfoItem>* shenzhen) {
  const reply::Reply answer = Read(data, size, L"StockCommon::InitBaseInfo Response Error Code: %d",
                                   L"StockCommon::InitBaseInfoItems Json Parse Error Code: %d");
  if (!answer.ok()) return false;
  // A reply without its lists is a failed load, not an empty market.
  return ReadItems(answer.root.value(QStringLiteral("sh")), "c", shanghai, &StockKind) &&
         ReadItems(answer.root.value(QStringLiteral("sz")), "c", shenzhen, &StockKind);
}

bool ReadPlateLists(const char* data, size_t size, std::vector<BaseInfoItem>* industry,
                    std::vector<BaseInfoItem>* concept) {
  const reply::Reply answer = Read(data, size, L"StockCommon::InitPlateItem Response Error Code: %d",
                                   L"StockCommon::InitPlateItemList Json Parse Error Code: %d");
  if (!answer.ok()) return false;
  // Read into a local list first, so both outputs stay untouched when "bk_lists" is missing.
  std::vector<BaseInfoItem> plates;
  if (!ReadItems(answer.root.value(QStringLiteral("bk_lists")), "bk", &plates, &PlateKind)) return false;
  // Splits by the kind from PlateKind, keeping the order of the reply; plates of kind 0 go to
  // neither list.
  for (BaseInfoItem& item : plates) {
    if (item.kind == 1)
      industry->push_back(std::move(item));
    else if (item.kind == 2)
      concept->push_back(std::move(item));
  }
  return true;
}

bool ReadIndexLists(const char* data, size_t size, std::vector<BaseInfoItem>* shanghai,
                    std::vector<BaseInfoItem>* shenzhen) {
  const reply::Reply answer = Read(data, size, L"StockCommon::InitIndexItem Response Error Code: %d",
                                   L"StockCommon::InitIndexItemList Json Parse Error Code: %d");
  if (!answer.ok()) return false;
  // Without a "data" object this is an empty object, whose "sh" is no array, so ReadItems returns
  // false.
  const QJsonObject lists = answer.root.value(QStringLiteral("data")).toObject();
  return ReadItems(lists.value(QStringLiteral("sh")), "c", shanghai, &NoKind) &&
         ReadItems(lists.value(QStringLiteral("sz")), "c", shenzhen, &NoKind);
}

bool ReadStockPlates(const char* data, size_t size, std::vector<PlateRow>* rows) {
  const reply::Reply answer = Read(data, size, L"StockCommon::InitStockInPlates Response Error Code: %d",
                                   L"StockCommon::InitStockInPlates Json Parse Error Code: %d");
  if (!answer.ok()) return false;
  const QJsonValue value = answer.root.value(QStringLiteral("data"));
  // Checked explicitly because toObject() would turn a wrong type into an empty table and the load
  // would pass as successful.
  if (!value.isObject()) return false;
  const QJsonObject table = value.toObject();
  for (auto it = table.begin(); it != table.end(); ++it) {
    PlateRow row;
    row.symbol = it.key().toStdWString();
    // Each value is an array of two-element arrays. QJsonArray::at() gives an undefined value past
    // the end, so a short pair does not read out of bounds. A symbol whose value is no array still
    // gets a row, with no plates.
    for (const QJsonValue& pair : it.value().toArray()) {
      const QJsonArray fields = pair.toArray();
      row.plates.push_back(StockItem{reply::Text(fields.at(0)), reply::Text(fields.at(1))});
    }
    rows->push_back(std::move(row));
  }
  // Orders by std::wstring comparison and covers the whole vector, including rows that were there
  // before the call.
  std::sort(rows->begin(), rows->end(), [](const PlateRow& a, const PlateRow& b) { return a.symbol < b.symbol; });
  return true;
}

bool ReadHolidays(const char* data, size_t size, int year, std::vector<unsigned long>* dates) {
  if (!data || size == 0) return false;
  const reply::Reply answer = Read(data, size, L"StockCommon::InitLegalHolidays Response Error Code: %d",
                                   L"StockCommon::InitLegalHolidays Json Parse Error Code: %d");
  if (!answer.ok()) return false;
  const QJsonArray list =
      answer.root.value(QStringLiteral("data")).toObject().value(QStringLiteral("list")).toArray();
  // Unlike the lists of stocks and plates, an empty holiday list counts as a failure.
  if (list.isEmpty()) return false;
  for (const QJsonValue& element : list) {
    // Month and day with any separator become yyyymmdd of the year.
    const uint32_t date = json::DigitsNumber(QString::number(year) + element.toString());
    // For 2024 the text "05-01" is joined to "202405-01" and becomes 20240501. Nothing is padded,
    // so month and day need two digits each. An element that yields 0 is left out.
    if (date != 0) dates->push_back(date);
  }
  return true;
}

bool ReadStockVersion(const char* data, size_t size, std::wstring* version) {
  const reply::Reply answer = reply::ReadBody(data, size, {nullptr, nullptr, nullptr}, reply::EmptyBody::Unreadable);
  // True says only that the body was readable; a reply without "version" gets past this check too.
  if (!answer.ok()) return false;
  *version = reply::Text(answer.root.value(QStringLiteral("version")));
  return true;
}

// The keys "v" and "p" are reserved and any other key is taken as a symbol. The symbol's text is
// stored unparsed and its counts are left empty.
KLineMeta ReadKLineMeta(const char* text, size_t size) {
  KLineMeta meta;
  ForEachMetaLine(text, size, [&](const std::string& key, const std::string& value) {
    if (key == "v") {
      meta.version = value;
    } else if (key == "p") {
      meta.p = static_cast<int>(json::DigitsNumber(QString::fromStdString(value)));
    } else {
      SymbolCounts& entry = meta.symbols[key];
      entry.text = value;
      // A symbol that appears twice keeps its last text; clearing keeps counts from standing
      // beside a text they do not belong to.
      entry.counts.clear();
    }
    return true;
  });
  return meta;
}

// Gets the version without building the symbol table: returning false at the first "v" line ends
// the walk. Without such a line the result is empty.
std::string ReadKLineMetaVersion(const char* text, size_t size) {
  std::string version;
  ForEachMetaLine(text, size, [&](const std::string& key, const std::string& value) {
    if (key != "v") return true;
    version = value;
    return false;
  });
  return version;
}

bool ReadPackageCounts(const std::string& text, std::map<int, int>* counts) {
  QJsonParseError error;
  // On a parse error `counts` stays as it was. Valid JSON that is no object gives no periods and
  // returns true without adding anything.
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (error.error != QJsonParseError::NoError) {
    WriteProgramLogNoMask(L"StockCommon::ParseComplexTypeCount Json Parse Error Code: %d",
                          static_cast<int>(error.error));
    return false;
  }
  const QJsonObject periods = document.object();
  for (auto p = periods.begin(); p != periods.end(); ++p) {
    // Unknown period keys share code 0, as unknown adjustment keys do below, so several of them
    // write to the same entry and the last one stays.
    const int period_code = p.key() == QLatin1String("d")   ? 1
                            : p.key() == QLatin1String("w") ? 2
                            : p.key() == QLatin1String("m") ? 3
                                                            : 0;
    const QJsonObject adjustments = p.value().toObject();
    for (auto r = adjustments.begin(); r != adjustments.end(); ++r) {
      const int rights_code = r.key() == QLatin1String("b")   ? 1
                              : r.key() == QLatin1String("q") ? 2
                              : r.key() == QLatin1String("h") ? 3
                                                              : 0;
      // A count below 1 means no packages.
      (*counts)[MakeKLineCode(period_code, rights_code)] = std::max(r.value().toInt(0), 0);
    }
  }
  return true;
}

}  // namespace refdata
}  // namespace stock
