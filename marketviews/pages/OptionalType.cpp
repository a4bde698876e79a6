/*
 * Maps a symbol to the type a page opens it with, splitting indexes by whether they support
 * unusual events; other symbols give kOptionalNone.
 */
#include "marketviews/pages/OptionalType.h"

#include "common/MarketStatus.h"

namespace stock {

OptionalType ClassifyOptional(const QString& symbol) {
  const std::wstring text = symbol.toStdWString();
  switch (CheckSymbol(text.c_str())) {
    case kIndexSymbol:
      return IsSupportUnusualEvent(text.c_str()) ? kOptionalEventIndex : kOptionalIndex;
    case kStockSymbol:
      return kOptionalStock;
    case kPlateSymbol:
      return kOptionalPlate;
    default:
      return kOptionalNone;
  }
}

}  // namespace stock
