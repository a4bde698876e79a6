#pragma once
// The news service's process-wide objects.  Each factory creates its object on
// the first call and returns the same pointer until DestroyAllPublisher, which
// deletes every existing object in a fixed order (telegraph, depth, timeline,
// exclusive, common, stock news, announcements, unusual trading, information
// essence, land mines); from then on every factory returns null, and a
// caller that may run late (a reply handler, a destructor) checks.  Callers
// never delete these objects.
//
// The telegraph, depth and exclusive-column publishers declare their
// interfaces in newscenter/TelegraphPublisher.h, DepthPublisher.h and
// ExclusivePublisher.h; their factories are defined next to their classes.
#include "newscenter/BaseNewsSubject.h"
#include "newscenter/CommonPublisher.h"
#include "newscenter/Export.h"
#include "newscenter/InformationEssence.h"
#include "newscenter/NewsTypes.h"
#include "newscenter/Observer.h"
#include "newscenter/StockAnnouncement.h"
#include "newscenter/StockLandMine.h"
#include "newscenter/StockNews.h"
#include "newscenter/StockUnusualTrading.h"
#include "newscenter/TimelinePublisher.h"

class ITelegraphPublisher;
class IDepthPublisher;
class IExclusivePublisher;

extern "C" {
BRATHEON_EXPORT ITelegraphPublisher* GetTelegraphPublisher();
BRATHEON_EXPORT IDepthPublisher* GetDepthPublisher();
BRATHEON_EXPORT ITimelinePublisher* GetTimelinePublisher();
BRATHEON_EXPORT IExclusivePublisher* GetExclusivePublisher();
BRATHEON_EXPORT ICommonPublisher* GetCommonPublisher();
BRATHEON_EXPORT IStockNews* GetStockNews();
BRATHEON_EXPORT IStockAnnouncement* GetStockAnnouncement();
BRATHEON_EXPORT IStockLandMine* GetStockLandMine();
BRATHEON_EXPORT IStockUnusualTrading* GetStockUnusualTrading();
BRATHEON_EXPORT IInformationEssence* GetInformationEssence();
BRATHEON_EXPORT void DestroyAllPublisher();
}
