#pragma once
// The kind of symbol the quotation page hands to the stock-detail page.
#include <QMetaType>
#include <QString>

#include "marketviews/Export.h"

namespace stock {

enum OptionalType {
  kOptionalNone = 0,      // nothing to open
  kOptionalStock = 1,
  kOptionalEventIndex = 2,  // the one index with unusual-event data
  kOptionalIndex = 3,
  kOptionalPlate = 4,
  kOptionalChiNext = 5,   // the ChiNext index of the panorama tile
};

// Index, stock or plate by the symbol's form; kOptionalNone for anything
// else, which opens nothing.
CHARVELLA_EXPORT OptionalType ClassifyOptional(const QString& symbol);

}  // namespace stock

Q_DECLARE_METATYPE(stock::OptionalType)
