/*
 * Keeps the one selected instrument as a list kind, a position in that list and the item found
 * there, and tells observers when it changes. The setters look a symbol up in the reference lists,
 * while stepping moves the position within the list in use; both end in Select, which stores the
 * item and notifies. Lists are fetched anew for each lookup, so a position counts only against the
 * list as it is then.
 */
#include "CurrentStockImpl.h"

#include "base/ProgramLog.h"
#include "common/Strings.h"

CCurrentStock::CCurrentStock(std::function<IStockCommon*()> reference) : reference_(std::move(reference)) {}

// A late observer gets the present selection at once, inside this call, instead of waiting for the
// next change.
void CCurrentStock::Attach(ICurrentStockObserver* observer) {
  Observers::Attach(observer);
  if (observer && !current_.symbol.empty()) observer->OnUpdate(current_);
}

void CCurrentStock::Detach(ICurrentStockObserver* observer) { Observers::Detach(observer); }

bool CCurrentStock::Init() { return reference_ && reference_() != nullptr; }

std::vector<BaseInfoItem> CCurrentStock::ListOf(int kind) {
  if (kind == kSwitchCustom) return custom_;
  IStockCommon* reference = reference_ ? reference_() : nullptr;
  if (!reference) return {};
  switch (kind) {
    case kSwitchShanghaiIndexes: return reference->GetIndexes(stock::kShanghaiIndex);
    case kSwitchShenzhenIndexes: return reference->GetIndexes(stock::kShenzhenIndex);
    case kSwitchIndustryPlates: return reference->GetPlates(stock::kIndustryPlate);
    case kSwitchConceptPlates: return reference->GetPlates(stock::kConceptPlate);
    case kSwitchAllAShares:
    case kSwitchShanghaiAShares:
    case kSwitchShenzhenAShares:
    case kSwitchGrowthBoard:
    case kSwitchSmeBoard:
      // Kinds 5 to 9 map onto stock types 1 to 5, so kind 6 asks for type 2, Shanghai A.
      return reference->GetStocks(static_cast<stock::StockType>(kind - 4));
    default: return {};
  }
}

void CCurrentStock::Select(int position, int kind) {
  kind_ = kind;
  index_ = position;
  const std::vector<BaseInfoItem> list = ListOf(kind);
  BaseInfoItem entry;
  // A position outside the list leaves the entry empty: the selection is cleared, kind and
  // position are kept, and observers hear nothing.
  if (position >= 0 && static_cast<std::size_t>(position) < list.size()) entry = list[position];
  current_.symbol = entry.code;
  current_.name = entry.name;
  if (current_.symbol.empty() || current_.name.empty()) return;
  NotifyEach([this](ICurrentStockObserver* observer) { observer->OnUpdate(current_); });
}

bool CCurrentStock::SelectIn(const std::wstring& symbol, int kind) {
  const std::vector<BaseInfoItem> list = ListOf(kind);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (common::Compare(list[i].code, symbol, false) == 0) {
      Select(static_cast<int>(i), kind);
      return true;
    }
  }
  return false;
}

// The first list holding the symbol wins and becomes the one stepped through afterwards. A symbol
// found nowhere leaves the selection as it was.
void CCurrentStock::Search(const std::wstring& symbol) {
  // Growth-board and SME stocks are in the all-A list as well.
  static const int kOrder[] = {kSwitchShanghaiAShares, kSwitchShenzhenAShares, kSwitchAllAShares,
                               kSwitchIndustryPlates,  kSwitchConceptPlates,   kSwitchShanghaiIndexes,
                               kSwitchShenzhenIndexes};
  for (int kind : kOrder) {
    if (SelectIn(symbol, kind)) return;
  }
}

bool CCurrentStock::IsCurrent(const std::wstring& symbol) const {
  return common::Compare(symbol, current_.symbol, false) == 0;
}

void CCurrentStock::SetCurrentIndex(const std::wstring& symbol, int indexType) {
  if (IsCurrent(symbol)) return;
  if ((indexType == 1 || indexType == 2) && SelectIn(symbol, indexType)) return;
  Search(symbol);
}

void CCurrentStock::SetCurrentStock(const std::wstring& symbol, int stockType) {
  if (IsCurrent(symbol)) return;
  // The hinted list goes first so that later stepping stays in it; type 4 tries kind 8. Another
  // type, or a miss, falls back to the search.
  if (stockType >= 1 && stockType <= 5 && SelectIn(symbol, stockType + 4)) return;
  Search(symbol);
}

void CCurrentStock::SetCurrentPlate(const std::wstring& symbol, int plateType) {
  if (IsCurrent(symbol)) return;
  if ((plateType == 1 || plateType == 2) && SelectIn(symbol, plateType + 2)) return;
  Search(symbol);
}

void CCurrentStock::SetSwitchType(int kind) { kind_ = kind; }

void CCurrentStock::SetCustomStocks(const std::vector<BaseInfoItem>& stocks) {
  custom_ = stocks;
  if (kind_ == kSwitchCustom) {
    // Realigns the position with the selected stock, so the next step starts from its place in the
    // new list.
    for (std::size_t i = 0; i < custom_.size(); ++i) {
      if (custom_[i].code == current_.symbol) {
        index_ = static_cast<int>(i);
        break;
      }
    }
  }
  if (custom_.empty()) WriteProgramLogNoMask(L"CCurrentStock::SetCustomStocks，待切换股票列表为空");
}

void CCurrentStock::Switch(bool next) {
  const bool listed = (kind_ >= kSwitchShanghaiIndexes && kind_ <= kSwitchShenzhenAShares) ||
                      (kind_ == kSwitchCustom && !custom_.empty());
  if (!listed) {
    Select(0, kSwitchShanghaiAShares);
    return;
  }
  const int size = static_cast<int>(ListOf(kind_).size());
  if (next) {
    const int last = size - 1;
    // The unsigned compare sends both the last row and a negative position to row 0: with 10 rows,
    // 8 gives 9, while 9 and -1 give 0.
    Select(static_cast<unsigned>(index_) < static_cast<unsigned>(last) ? index_ + 1 : 0, kind_);
    return;
  }
  // Stepping back from row 0 wraps to the last row; an empty list gives -1 there and falls back to
  // the first Shanghai A share.
  const int position = index_ == 0 ? size - 1 : index_ - 1;
  if (position == -1)
    Select(0, kSwitchShanghaiAShares);
  else
    Select(position, kind_);
}

void CCurrentStock::SwitchPrevious() { Switch(false); }

void CCurrentStock::SwitchNext() { Switch(true); }

CurrentStockItem CCurrentStock::GetCurrentItem() { return current_; }
