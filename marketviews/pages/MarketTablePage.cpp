/*
 * Wraps one table model and its view as a page, where the kind fixed at construction decides which
 * model is built, which subject feeds it and which signal a double click sends. Showing the widget
 * resumes that subject and hiding it pauses it again. A click or double click arrives as a row
 * number, RowSymbol turns the row into a symbol, and a signal carries the symbol out; a double
 * click's signal adds the sort key and sort type. Ranking pages also share one process-wide slot,
 * so that a click in one clears the selection in the one clicked before.
 */
#include "MarketTablePage.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/MarketStatus.h"
#include "marketviews/OptionStockModel.h"
#include "marketviews/PlateDetailsStockModel.h"
#include "marketviews/QuoteListModels.h"
#include "marketviews/RankingModels.h"
#include "stockmarket/OptionalStockMarket.h"
#include "stockmarket/RankedMarket.h"
#include "stockmarket/StockMarket.h"
#include "usercenter/UserCenter.h"
#include "usercenter/UserOptionalStock.h"
#include "widgets/controls/DeletePromptMessage.h"
#include "widgets/table/CustomHeaderView.h"
#include "widgets/table/CustomTableView.h"

namespace {

// The static is built on first use and shared by the ranking pages. QPointer turns null when its
// page dies, so readers must test it before use.
QPointer<MarketTablePage>& SelectedRankingSlot() {
  static QPointer<MarketTablePage> selected;
  return selected;
}

constexpr int kRankingRows = 10;

}  // namespace

MarketTablePage::MarketTablePage(Kind kind, int listType, bool fiveMinute, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_listType(listType), m_fiveMinute(fiveMinute) {
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  int frozen = 0;
  // The kind picks the model class here, and the static_casts in RowSymbol and Activate rely on
  // the same pairing. A new kind needs a case in all three, or m_model stays null.
  switch (kind) {
    case kStockList: {
      auto* model = new HSStockMarketModel(this);
      m_model = model;
      frozen = 3;
      break;
    }
    case kPlateList: {
      auto* model = new PlateStockMarketModel(this);
      m_model = model;
      frozen = 3;
      break;
    }
    case kPlateMembers:
      m_model = new PlateDetailsStockModel(this);
      break;
    case kWatchList:
    case kWatchRanking: {
      auto* model = new OptionStockModel(kind == kWatchList ? 1 : 2, this);
      // The watch-list model starts with its own sort key, which replaces the default of 4, so
      // OpenRow reports the right key even before a header is clicked.
      m_sortKey = model->GetCurrentSortKey();
      m_model = model;
      if (kind == kWatchList) frozen = 3;
      break;
    }
    case kStockRanking: {
      auto* model = new HSStockRankingModel(listType, fiveMinute, false, this);
      model->SetShowCount(kRankingRows);
      model->SetStockType(listType);
      m_model = model;
      break;
    }
    case kPlateRanking: {
      auto* model = new PlateStockRankingModel(listType, false, this);
      model->SetShowCount(kRankingRows);
      model->SetPlateType(listType);
      m_model = model;
      break;
    }
  }
  m_view = new CustomTableView(frozen > 0, this);
  m_view->SetCustomModel(m_model, nullptr, frozen);
  m_view->SetVerticalHeadVisible(false);
  m_view->SetSelectionBehavior(QAbstractItemView::SelectRows);
  m_view->SetSelectionMode(QAbstractItemView::SingleSelection);
  if (IsRanking()) m_view->SetVerticalBar(false);
  layout->addWidget(m_view);
  // Keeps the key of the column last sorted by. A column whose key is 0 leaves m_sortKey alone, so
  // a double click still reports the last usable key.
  connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder) {
    const int key = m_model->GetSortKey(column);
    if (key != 0) m_sortKey = key;
  });
  connect(m_view, &CustomTableView::ClickItem, this, [this](const QModelIndex& index) {
    if (index.isValid()) OnClick(index.row());
  });
  connect(m_view, &CustomTableView::DoubleCilckItem, this, [this](const QModelIndex& index) {
    if (index.isValid()) OpenRow(index.row());
  });
  // m_listType already equals listType here. The setters therefore compare the model's own type as
  // well, which lets this first call reach a model that still has another type.
  if (kind == kStockList && listType != 0) SetStockType(listType);
  if (kind == kPlateList && listType != 0) SetPlateType(listType);
  // Starts paused; the first showEvent resumes the subject, so a page that is built but not shown
  // gets no updates.
  Activate(false);
}

MarketTablePage::~MarketTablePage() {
  // Emptied here, before the base destructors run, so SelectedRanking does not hand out a page
  // that is being torn down. Another page's entry is left in place.
  if (SelectedRankingSlot() == this) SelectedRankingSlot() = nullptr;
}

// The cast doubles as a check of the kind: with any other model the call does nothing. Type 0 is
// refused too, so m_listType keeps its last real value.
void MarketTablePage::SetStockType(int type) {
  auto* model = qobject_cast<HSStockMarketModel*>(m_model);
  if (!model || type == 0 || (type == m_listType && model->GetStockType() == type)) return;
  m_listType = type;
  model->SetStockType(type);
}

void MarketTablePage::SetPlateType(int type) {
  auto* model = qobject_cast<PlateStockMarketModel*>(m_model);
  if (!model || type == 0 || (type == m_listType && model->GetPlateType() == type)) return;
  m_listType = type;
  model->SetPlateType(type);
}

int MarketTablePage::SortType() const { return m_model->GetSortType(); }

// Kind 0 asks for the symbol and OnClick passes 1 for the name. An empty string means there is no
// such row or no such value, and callers test for that instead of checking the row first.
QString MarketTablePage::RowSymbol(int row, int kind) const {
  // Also catches the -1 that CurrentRow returns when nothing is current.
  if (row < 0 || row >= m_model->rowCount()) return QString();
  switch (m_kind) {
    case kStockList:
    case kPlateList:
      return static_cast<QuoteListModel*>(m_model)->GetRowSymbol(row, kind);
    case kPlateMembers:
      return static_cast<PlateDetailsStockModel*>(m_model)->GetRowSymbol(row, kind);
    case kWatchList:
    case kWatchRanking:
      return static_cast<OptionStockModel*>(m_model)->GetRowSymbol(row, kind);
    case kStockRanking:
      // The two ranking models are asked for a code alone, so a ClickStock from them carries an
      // empty name.
      return kind == 0 ? static_cast<HSStockRankingModel*>(m_model)->GetRowCode(row) : QString();
    case kPlateRanking:
      return kind == 0 ? static_cast<PlateStockRankingModel*>(m_model)->GetRowCode(row) : QString();
  }
  return QString();
}

int MarketTablePage::CurrentRow() const {
  const QModelIndex index = m_view->currentIndex();
  return index.isValid() ? index.row() : -1;
}

void MarketTablePage::AddOptionalStock() {
  const QString symbol = RowSymbol(CurrentRow(), 0);
  // Plates are turned away here; the other symbol kinds may join the watch-list.
  if (symbol.isEmpty() || stock::CheckSymbol(symbol.toStdWString().c_str()) == stock::kPlateSymbol) return;
  IUserOptionalStock* account = GetUserOptionalStock();
  if (account && !account->IsOptionalStock(symbol.toStdWString())) account->AddStockSymbol(symbol.toStdWString());
}

void MarketTablePage::DeleteOptionalStock() {
  const QString symbol = RowSymbol(CurrentRow(), 0);
  IUserOptionalStock* account = GetUserOptionalStock();
  // Checked before the dialog opens, so the user is not asked about a symbol that is not in the
  // list.
  if (symbol.isEmpty() || !account || !account->IsOptionalStock(symbol.toStdWString())) return;
  DeletePromptStruct prompt;
  prompt.title = "删除自选股";
  prompt.content = "确定将所选择的股票从全部的自选股分组中删除吗？";
  prompt.okText = "是";
  prompt.cancelText = "否";
  prompt.showCheck = true;
  prompt.key = "UserDeleteOptiaonalTag";
  DeletePromptMessage* dialog = DeletePromptMessage::Instance(this);
  dialog->SetPromptMessage(prompt);
  // Any answer other than 1 leaves the watch-list untouched.
  if (dialog->PromptExec() != 1) return;
  // The account may be gone after the question.
  if (IUserOptionalStock* now = GetUserOptionalStock()) now->RemoveStockSymbol(symbol.toStdWString());
}

void MarketTablePage::OpenCurrentItem() { OpenRow(CurrentRow()); }

// Watch-list kinds send no list type because their signal has no place for one. Member and ranking
// pages send the type given at construction.
void MarketTablePage::OpenRow(int row) {
  const QString symbol = RowSymbol(row, 0);
  if (symbol.isEmpty()) return;
  switch (m_kind) {
    case kStockList:
    case kStockRanking:
    case kPlateMembers:
      emit DoubleStockInfo(symbol, m_listType, m_sortKey, SortType());
      break;
    case kPlateList:
    case kPlateRanking:
      emit DoublePlateInfo(symbol, m_listType, m_sortKey, SortType());
      break;
    case kWatchList:
    case kWatchRanking:
      emit DoubleOptionalInfo(symbol, m_sortKey, SortType());
      break;
  }
}

MarketTablePage* MarketTablePage::SelectedRanking() { return SelectedRankingSlot(); }

void MarketTablePage::OnClick(int row) {
  if (IsRanking()) {
    MarketTablePage* last = SelectedRankingSlot();
    // Clearing the old page first keeps one highlighted row across the rankings, which is the row
    // the page keys act on through SelectedRanking.
    if (last && last != this) last->m_view->clearSelection();
    SelectedRankingSlot() = this;
  }
  const QString symbol = RowSymbol(row, 0);
  if (!symbol.isEmpty()) emit ClickStock(symbol, RowSymbol(row, 1));
}

void MarketTablePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Activate(true);
}

void MarketTablePage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  Activate(false);
}

// The single place that starts and stops the feed. The lambda is generic because the subjects and
// observers have different types, and a subject that does not exist is skipped.
void MarketTablePage::Activate(bool active) {
  auto apply = [active](auto* subject, auto* observer) {
    if (!subject) return;
    if (active) {
      subject->Resume(observer, true);
    } else {
      subject->Pause(observer);
    }
  };
  switch (m_kind) {
    case kStockList:
      apply(GetStockMarket(), static_cast<HSStockMarketModel*>(m_model));
      break;
    case kPlateList:
      apply(GetPlateMarket(), static_cast<PlateStockMarketModel*>(m_model));
      break;
    case kPlateMembers:
      apply(GetPlateStockMarket(), static_cast<PlateDetailsStockModel*>(m_model));
      break;
    case kWatchList:
    case kWatchRanking:
      apply(GetOptionalStockMarket(), static_cast<OptionStockModel*>(m_model));
      break;
    case kStockRanking:
      // Resume and Pause must reach the same ranking subject, so the lookup uses the same list
      // type and five-minute flag both times.
      apply(GetStockRanking(m_listType, m_fiveMinute, false), static_cast<HSStockRankingModel*>(m_model));
      break;
    case kPlateRanking:
      apply(GetPlateRanking(m_listType, false), static_cast<PlateStockRankingModel*>(m_model));
      break;
  }
}
