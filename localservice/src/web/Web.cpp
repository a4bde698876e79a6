// Pages for the client's embedded web view and the stock profile of its
// local F10 page.
//   GET /pc/rt/stock_info?stock=sh600000   the profile sections of a stock
//   GET /web/page/<name>                   a small test page (unsigned)
//   GET /web/redirect?to=<url>&code=N      a redirect (301, 302, 303, 307 or
//                                          308; 302 by default) to a loopback
//                                          URL (unsigned)
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <random>

#include "Service.h"
#include "account/Comments.h"
#include "market/World.h"

namespace localservice {
namespace {


// The four sections, drawn from the stock's own generator.
QJsonObject StockInfo(const market::Instrument& stock, uint64_t seed) {
  // The seed and the stock's salt fix the whole sequence, so a stock shows the same figures on
  // each request for as long as both stay the same. The figures below take their draws in source
  // order, which a braced list guarantees by evaluating left to right. Adding, removing or moving
  // a draw therefore changes the figures after it.
  std::mt19937_64 rng(seed ^ stock.salt);
  auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };

  static const char* const kIndustries[] = {"主营业务", "其他业务", "投资收益", "技术服务"};
  QJsonArray industries;
  // The remainder is 0 to 3, so count is 1 to 4 and never passes the end of kIndustries. The
  // sections shown are the first count names, so a change to the array's length has to be made
  // here too.
  const int count = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < count; ++i) {
    // The names are UTF-8 bytes in the source, hence fromUtf8. Profit is drawn apart from income
    // and may be negative.
    industries.append(QJsonObject{{"name", QString::fromUtf8(kIndustries[i])},
                                  {"income", std::round(uniform(1e6, 5e10))},
                                  {"profit", std::round(uniform(-1e8, 5e9))}});
  }
  const QJsonObject bizinfo{{"date", "2024-06-30"}, {"meta", QJsonObject{{"industries", industries}}}};

  const QJsonObject summary{{"rpt_date", "2024-09-30"},
                            {"eps", Round2(uniform(-1, 5))},
                            {"naps", Round2(uniform(1, 30))},
                            {"income", std::round(uniform(1e8, 3e11))},
                            {"income_yoy_change", Round2(uniform(-40, 60))},
                            {"np", std::round(uniform(-1e9, 5e10))},
                            {"np_yoy_change", Round2(uniform(-60, 80))},
                            {"roe", Round2(uniform(-10, 30))},
                            {"npr", Round2(uniform(-5, 40))},
                            {"upps", Round2(uniform(0, 10))},
                            {"lar", Round2(uniform(10, 90))}};
  const QJsonObject fpi{{"summary", summary}};

  QJsonArray dividends;
  for (int year = 2023; year >= 2021; --year) {
    // The last digit of the year also ends the day, so 2023 gives 2023-06-13 and 2021 gives
    // 2021-06-11. Counting the years down puts the newest payment first.
    dividends.append(QJsonObject{{"pub_date", QString("%1-06-1%2").arg(year).arg(year % 10)},
                                 {"desc", QString::fromUtf8("10派%1元(含税)").arg(Round2(uniform(0.5, 8)))}});
  }
  const QJsonObject dividend{{"list", dividends}};

  // The two share counts come from the instrument and take no draw, so they agree with the market
  // data. The holder count runs from 20000 to 419999. The casts to double are needed because
  // QJsonValue has no constructor for an unsigned 64-bit number.
  const QJsonObject holders{{"shareholders_report_date", "2024-09-30"},
                            {"shares", std::round(stock.total_shares)},
                            {"a_cs", std::round(stock.shares)},
                            {"a_cs_holders", static_cast<double>(20000 + rng() % 400000)},
                            {"avg_as_change", Round2(uniform(-20, 20))},
                            {"fund_holding_num", static_cast<double>(rng() % 300)},
                            {"fund_holding_cs_ratio", Round2(uniform(0, 30))},
                            {"fund_holding_report_date", "2024-06-30"}};
  const QJsonObject shareholders{{"summary", holders}};

  return QJsonObject{{"bizinfo", bizinfo}, {"fpi", fpi}, {"dividend", dividend}, {"shareholders", shareholders}};
}

// A minimal one-page PDF whose text is "Notice <id>"; offsets in its
// cross-reference table are counted, so readers take it as it is.
std::string NoticePdf(const std::string& id) {
  // The id stands unescaped inside a PDF string in parentheses. The route below lets only 0-9 and
  // a-f through; a parenthesis or a backslash would change where the string ends.
  const std::string text = "BT /F1 18 Tf 72 720 Td (Quorvane notice " + id + ") Tj ET";
  // An object's number is its place in this array plus one, and references such as "4 0 R" rely on
  // that: catalog 1, page tree 2, page 3, contents 4, font 5. Reordering the entries means
  // renumbering the references and the trailer's /Root.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  int n = 1;
  for (const std::string& object : objects) {
    // Taken before the object is appended, so it is the byte where "N 0 obj" starts. The first is
    // 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(n++) + " 0 obj\n" + object + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // Entry 0 is the head of the free list, which the format requires, so five objects make a table
  // of 6 entries. The trailer's /Size has the same extra one.
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    // A table entry must be exactly 20 bytes, which is why a space stands before the newline: 10
    // digits, a space, 5 digits, a space, n, a space and the newline. The 21st byte holds the
    // terminating null.
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Goes through QString, so the bytes are read as UTF-8.
std::string HtmlEscaped(const std::string& text) {
  return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// Below a flash's or an article's text, as the service's pages show them:
// the comment count and the comments, newest first.
std::string CommentsSection(uint32_t article) {
  // The count and the list come from this one snapshot, so they agree within a page. The order is
  // the one CommentsOf returns; nothing is sorted here.
  const std::vector<ShownComment> comments = CommentsOf(article);
  std::string html = "<h2>评论（<span id=\"comment-count\">" + std::to_string(comments.size()) +
                     "</span>）</h2><ul id=\"comments\">";
  // Author and text are escaped, so markup typed into a comment shows as characters and cannot
  // break the list.
  for (const ShownComment& c : comments)
    html += "<li class=\"comment\"><b>" + HtmlEscaped(c.author) + "</b>：" + HtmlEscaped(c.text) + "</li>";
  return html + "</ul>";
}

bool IsLoopbackUrl(const std::string& url) {
  for (const char* prefix : {"http://127.0.0.1:", "http://localhost:"}) {
    if (url.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

// The handlers run after this function has returned, so the first one holds its own copies of
// world and seed instead of references to these locals.
void RegisterWeb(Service& service) {
  auto world = market::SharedWorld(service);
  const uint64_t seed = service.Seed();

  // An unknown symbol has an empty list: the page shows that it has no data.
  service.Get("/pc/rt/stock_info", [world, seed](const Call& call, httplib::Response& res) {
    QJsonObject list;
    const market::Instrument* item = world->Find(call.Param("stock"));
    // An instrument of any other kind is answered like an unknown symbol: a normal data reply with
    // an empty list, not an error.
    if (item && item->kind == market::Instrument::kStock) list = StockInfo(*item, seed);
    ReplyData(res, QJsonObject{{"list", list}});
  });

  // Writes into its title whether the script bridge reached it.
  service.Get(
      "/web/page/([A-Za-z0-9_.-]+)",
      [](const Call& call, httplib::Response& res) {
        // Group 1 of the route's pattern; matches[0] would be the whole path. The pattern admits
        // no character with a meaning in HTML, so the name goes in unescaped. A wider pattern
        // would need HtmlEscaped here.
        const std::string name = call.http->matches[1].str();
        // The title starts as the name and the script then overwrites it with the type of the
        // bridge, "undefined" when there is none. A title that still shows the name means the
        // script did not run.
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + name +
                            "</title></head><body><p id=\"name\">" + name +
                            "</p><script>document.title = typeof window.QuorvaneBridge;</script></body></html>",
                        "text/html; charset=utf-8");
      },
      Sign::None);

  // The news world's pages (articles, banners, flashes, per-stock news,
  // essence articles, risk notes, and the detail pages that collections
  // and comments name by path): a short page each.
  service.Get(
      "/(article|banner|telegraph|news|essence|landmine|depth|exclusive|detail)/([0-9]{1,12})",
      [](const Call& call, httplib::Response& res) {
        const std::string kind = call.http->matches[1].str();
        const std::string id = call.http->matches[2].str();
        // The kind can only be one of the route's alternatives, so the last branch serves both
        // article and depth. A kind added to the route without a branch here would get that
        // heading as well.
        const std::string heading = kind == "banner"      ? "焦点图 " + id
                                    : kind == "telegraph" ? "电报 " + id
                                    : kind == "news"      ? "个股资讯 " + id
                                    : kind == "essence"   ? "资讯精华 " + id
                                    : kind == "landmine"  ? "风险提示 " + id
                                    : kind == "exclusive" ? "独家文章 " + id
                                    : kind == "detail"    ? "文章 " + id
                                                          : "深度文章 " + id;
        const bool commented = kind == "telegraph" || kind == "article" || kind == "depth" || kind == "exclusive" ||
                               kind == "detail";
        // The route allows 12 digits, but comments are keyed by 32 bits. Without the check below,
        // 4294967297 would be cut to 1 and show the comments of article 1; such a page is served
        // without the section instead.
        const uint64_t number = Number(id, 0);
        const std::string comments =
            commented && number <= 0xFFFFFFFFull ? CommentsSection(static_cast<uint32_t>(number)) : std::string();
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + heading +
                "</title></head><body style=\"background:#1c1e22;color:#cccccc;font-family:sans-serif;"
                "padding:24px\"><h1 id=\"heading\">" + heading + "</h1><p id=\"kind\">" + kind + "/" + id +
                "</p>" + comments + "<p>Quorvane local service</p></body></html>",
            "text/html; charset=utf-8");
      },
      Sign::None);

  // A stock notice's document: a one-page PDF naming the notice.
  service.Get(
      "/notice/([0-9a-f]{1,16})\\.pdf",
      [](const Call& call, httplib::Response& res) {
        // No notice is looked up, so an id of the right form gets a document whether or not such a
        // notice was ever listed.
        res.set_content(NoticePdf(call.http->matches[1].str()), "application/pdf");
      },
      Sign::None);

  // The privacy statement and terms the registration form links to.
  service.Get(
      "/disclaimer",
      [](const Call&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>隐私声明和服务条款</title></head>"
            "<body style=\"font-family:sans-serif;padding:24px\"><h1 id=\"heading\">隐私声明和服务条款</h1>"
            "<p>Quorvane local service</p></body></html>",
            "text/html; charset=utf-8");
      },
      Sign::None);

  service.Get(
      "/web/redirect",
      [](const Call& call, httplib::Response& res) {
        const std::string to = call.Param("to");
        const uint64_t code = Number(call.Param("code", "302"), 0);
        // The target is checked before the code, so a call with both wrong is told about "to".
        // Each refusal returns before set_redirect is reached.
        if (!IsLoopbackUrl(to)) return ReplyError(res, 1, "to");
        if (code != 301 && code != 302 && code != 303 && code != 307 && code != 308) return ReplyError(res, 1, "code");
        res.set_redirect(to, static_cast<int>(code));
      },
      Sign::None);
}

}  // namespace localservice
