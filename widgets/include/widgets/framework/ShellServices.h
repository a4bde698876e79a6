#pragma once
// The services the shell's windows and pages call, in one struct.  The frame
// builds it from the services' own factories and hands it to each window and
// page when it makes them; tests build it with fakes.  Members are functions,
// not pointers: a service is made on first use and is gone (null) after its
// teardown, so it is looked up when it is needed.
#include <functional>

#include <QDate>
#include <QRect>
#include <QString>
#include <QUrl>

#include "usercenter/MessageTypes.h"

class ICommonPublisher;
class ICurrentStock;
class IInformationEssence;
class IMarginTrade;
class IMoneyEffect;
class IOptionalStockMarket;
class IPlateMarket;
class IPlateRanking;
class IPlateStockMarket;
class ISingleStockMarket;
class IStockAnnouncement;
class IStockDistribution;
class IStockInOut;
class IStockKLine;
class IStockLandMine;
class IStockMarket;
class IStockMarketState;
class IStockMLine;
class IStockNews;
class IStockPurchase;
class IStockRanking;
class IStockUnusualEvent;
class IStockUnusualTrading;
class IStrengthRating;
class IUserOptionalStock;
class IDepthPublisher;
class IExclusivePublisher;
class IIndexMarket;
class IMessageCenter;
class IStockCommon;
class IUserCenter;
class ITelegraphPublisher;
class ITimelinePublisher;
class IUserCollection;
class IUserComment;

namespace shell {

struct ScreenAreas {
  QRect geometry;   // the whole primary screen
  QRect available;  // its work area
};

struct Services {
  // The user centre (the signed-in user's token for web pages, ...).
  std::function<IUserCenter*()> users = [] { return static_cast<IUserCenter*>(nullptr); };
  // The market's reference data: stock, plate and index lists (the searches,
  // the start-up dialog).
  std::function<IStockCommon*()> stockCommon = [] { return static_cast<IStockCommon*>(nullptr); };
  // The index subject the status bar observes (null: none).
  std::function<IIndexMarket*()> indexMarket = [] { return static_cast<IIndexMarket*>(nullptr); };
  // The news service's timeline of big events (the time-axis page).
  std::function<ITimelinePublisher*()> timeline = [] { return static_cast<ITimelinePublisher*>(nullptr); };
  // The news service's flashes (the telegraph page and the mini window).
  std::function<ITelegraphPublisher*()> flashes = [] { return static_cast<ITelegraphPublisher*>(nullptr); };
  // The user centre's collections (a flash row's collect button).
  std::function<IUserCollection*()> collections = [] { return static_cast<IUserCollection*>(nullptr); };
  // The user centre's comments (the personal centre's comment list).
  std::function<IUserComment*()> comments = [] { return static_cast<IUserComment*>(nullptr); };
  // The news service's depth articles (the depth page and its list).
  std::function<IDepthPublisher*()> depthArticles = [] { return static_cast<IDepthPublisher*>(nullptr); };
  // The signed-in user's id (0 before a sign-in); it names the user's
  // settings sections.
  std::function<unsigned int()> uid = [] { return 0u; };
  // The news service's exclusive columns and read counts (the
  // internal-reference page).
  std::function<IExclusivePublisher*()> exclusiveColumns = [] { return static_cast<IExclusivePublisher*>(nullptr); };
  std::function<ICommonPublisher*()> readCounts = [] { return static_cast<ICommonPublisher*>(nullptr); };
  // A picture fetched and scaled to width x height; `done` gets whether it
  // came and its local file, on any thread (default: no picture ever comes).
  using ImageDone = std::function<void(bool ok, const QString& path)>;
  std::function<void(const QString& url, int width, int height, ImageDone done)> loadImage =
      [](const QString&, int, int, ImageDone) {};
  // Plays a short sound file without waiting (the mini window's toast).
  std::function<void(const QString& path)> playSound = [](const QString&) {};
  // The primary screen's areas, where the mini window, its toast and the
  // network banner place themselves.
  std::function<ScreenAreas()> primaryScreen = [] {
    return ScreenAreas{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)};
  };
  // Where the tray's message popup shows (empty while it is hidden): the
  // mini window's toast rests clear of it.
  std::function<QRect()> trayPopup = [] { return QRect(); };
  // Today's date in China time.
  std::function<QDate()> today = [] { return QDate(); };
  // The message centre (the frame starts it after sign-in) and its subjects
  // (the message page).
  std::function<IMessageCenter*()> messageCenter = [] { return static_cast<IMessageCenter*>(nullptr); };
  std::function<ICommentMessageSubject*()> commentMessages = [] {
    return static_cast<ICommentMessageSubject*>(nullptr);
  };
  std::function<ISystemMessageSubject*()> systemMessages = [] { return static_cast<ISystemMessageSubject*>(nullptr); };
  // The client's own folder, where the update checker lies and where the
  // update program installs.
  std::function<QString()> clientFolder = [] { return QString(); };
  // Hands a web address to the desktop's browser; labels reach it only
  // through FennimorUtil::OpenWebLink.
  std::function<void(const QUrl& url)> openUrl = [](const QUrl&) {};
  // Whether the desktop has a notification area for the tray icon.
  std::function<bool()> trayHost = [] { return false; };

  // The market pages' services (Charvella): the current stock every chart
  // and panel follows, its quote and order book, the market state, the
  // user's watch-list and its quotes, the market, plate and plate-member
  // tables, rankings (keyed by type), K-lines and minute lines.
  template <class T>
  using Source = std::function<T*()>;
  Source<ICurrentStock> currentStock = [] { return static_cast<ICurrentStock*>(nullptr); };
  Source<ISingleStockMarket> quotes = [] { return static_cast<ISingleStockMarket*>(nullptr); };
  Source<IStockMarketState> marketState = [] { return static_cast<IStockMarketState*>(nullptr); };
  Source<IUserOptionalStock> watchList = [] { return static_cast<IUserOptionalStock*>(nullptr); };
  Source<IOptionalStockMarket> watchListQuotes = [] { return static_cast<IOptionalStockMarket*>(nullptr); };
  Source<IStockMarket> stockTable = [] { return static_cast<IStockMarket*>(nullptr); };
  Source<IPlateMarket> plateTable = [] { return static_cast<IPlateMarket*>(nullptr); };
  Source<IPlateStockMarket> plateStocks = [] { return static_cast<IPlateStockMarket*>(nullptr); };
  std::function<IStockRanking*(int stockType, bool fiveMinuteChange, bool pool)> stockRanking =
      [](int, bool, bool) { return static_cast<IStockRanking*>(nullptr); };
  std::function<IPlateRanking*(int plateType, bool pool)> plateRanking = [](int, bool) {
    return static_cast<IPlateRanking*>(nullptr);
  };
  Source<IStockKLine> kline = [] { return static_cast<IStockKLine*>(nullptr); };
  Source<IStockMLine> mline = [] { return static_cast<IStockMLine*>(nullptr); };
  // The overview and the per-stock tabs: unusual moves, capital flow, money
  // effect, the statistics tiles, announcement marks and the news of a stock.
  Source<IStockUnusualEvent> unusualEvents = [] { return static_cast<IStockUnusualEvent*>(nullptr); };
  Source<IStockInOut> cashFlow = [] { return static_cast<IStockInOut*>(nullptr); };
  Source<IMoneyEffect> moneyEffect = [] { return static_cast<IMoneyEffect*>(nullptr); };
  Source<IStrengthRating> strength = [] { return static_cast<IStrengthRating*>(nullptr); };
  Source<IStockDistribution> distribution = [] { return static_cast<IStockDistribution*>(nullptr); };
  Source<IMarginTrade> marginTrade = [] { return static_cast<IMarginTrade*>(nullptr); };
  Source<IStockPurchase> purchase = [] { return static_cast<IStockPurchase*>(nullptr); };
  Source<IStockLandMine> landMines = [] { return static_cast<IStockLandMine*>(nullptr); };
  Source<IInformationEssence> essence = [] { return static_cast<IInformationEssence*>(nullptr); };
  Source<IStockNews> stockNews = [] { return static_cast<IStockNews*>(nullptr); };
  Source<IStockAnnouncement> announcements = [] { return static_cast<IStockAnnouncement*>(nullptr); };
  Source<IStockUnusualTrading> unusualTrading = [] { return static_cast<IStockUnusualTrading*>(nullptr); };
};

}  // namespace shell
