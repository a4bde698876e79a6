/*
 * Keeps m_items and the widgets in the scroll layout in the same order, so one index serves both.
 * AddItem builds an entry and, for sorted input, asks FindInsertIndex for its place; top articles
 * added that way fill the first m_topCount places. Reaching the end by scroll bar or wheel asks
 * the publisher for an older page, which AppendEarlier adds. Clicks travel from an entry through
 * queued connections to the list's own signals, while the selection pointers are set from outside
 * and cleared in RemoveItem.
 */
#include "DepthNormalWidget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "newscenter/DepthTypes.h"
#include "qtservices/GuiThread.h"

// ---- DepthNormaItem ----

DepthNormaItem::DepthNormaItem(const shell::Services& services, QWidget* parent, int id)
    : QWidget(parent), m_id(id) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("DepthNormaItemMain");
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_background = new QWidget(this);
  m_background->setObjectName("DepthNormaItemBackground");
  QVBoxLayout* column = new QVBoxLayout(m_background);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  m_text = new DepthNormalText(services, m_background);
  column->addWidget(m_text);
  m_relevant = new DepthNormalRelevant(m_background);
  connect(m_relevant, &DepthNormalRelevant::Clicked, this, &DepthNormaItem::Clicked);
  connect(m_relevant, &DepthNormalRelevant::ItemClicked, this, &DepthNormaItem::ItemClickedSlots);
  m_relevant->hide();
  column->addWidget(m_relevant);
  layout->addWidget(m_background);
  m_relevant->installEventFilter(this);
  m_text->installEventFilter(this);
}

// The related block handles its own lines, so presses that reach it, including those its children
// pass up, are not taken as a pick of the article.
bool DepthNormaItem::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_relevant && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    emit ItemClicked(nullptr, this);
  }
  return QObject::eventFilter(watched, event);
}

void DepthNormaItem::ItemClickedSlots(DepthNormalRelevant* relevant, DepthNormaItem*) {
  if (relevant) emit ItemClicked(relevant, nullptr);
}

void DepthNormaItem::SetData(const DepthArticleItem& article) {
  // The id is narrowed to int here and in the lookups of ModifyItem and UpdateReadCounts, so both
  // sides are compared in the same form.
  m_id = static_cast<int>(article.id);
  if (m_relevant && m_text) {
    if (!article.article_rec.empty()) {
      m_relevant->show();
      m_relevant->SetData(article.article_rec);
    } else {
      m_relevant->hide();
      m_relevant->Clear();
    }
  }
  if (m_text) m_text->SetData(article);
}

void DepthNormaItem::SetState(const char* state) {
  if (!m_background) return;
  m_background->setProperty("WidgetState", state);
  setStyleSheet(styleSheet());
  depth::Repolish(m_background);
}

QString DepthNormaItem::State() const {
  return m_background ? m_background->property("WidgetState").toString() : QString();
}

void DepthNormaItem::SetUnclickState() {
  SetState("unclick");
  m_selected = false;
}

void DepthNormaItem::SetClickState() {
  SetState("click");
  m_selected = true;
}

// This look belongs to the first place in the list, whatever IsTop says: RestyleItems gives it to
// index 0 unless that entry is selected.
void DepthNormaItem::SetTopState() {
  SetState("unclick");
  SetState("top");
  m_selected = false;
}

// ---- DepthNormalWidget ----

DepthNormalWidget::DepthNormalWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("DepthNormalWidgetMain");
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  m_scroll = new QScrollArea(this);
  // Queued, so the slot compares with the bar's maximum at the time it runs; if entries were added
  // in between, an old value no longer counts as the end.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &DepthNormalWidget::LoadDepthMore,
          Qt::QueuedConnection);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setObjectName("scrollArea");
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  m_scroll->setContextMenuPolicy(Qt::NoContextMenu);
  m_scroll->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  m_scroll->setWidgetResizable(true);

  QWidget* content = new QWidget(this);
  content->setObjectName("DepthWidgetScrollarea");
  m_itemLayout = new QVBoxLayout(content);
  m_itemLayout->setSpacing(0);
  m_itemLayout->setObjectName("verticalLayout_news");
  m_itemLayout->setContentsMargins(0, 0, 0, 0);
  m_scroll->setWidget(content);
  // The stretch stays last and keeps a short list at the top. Entries are inserted before it, so
  // layout positions equal positions in m_items.
  m_itemLayout->addStretch(1);

  layout->addWidget(m_scroll);
  setAttribute(Qt::WA_TranslucentBackground);
}

DepthNormalWidget::~DepthNormalWidget() = default;

// Scores fall within each group, and an equal score goes after the existing one. With m_topCount 2
// and scores 90, 70 for top and 60, 40 for the others, a top article of 80 gets index 1 and an
// ordinary one of 50 gets index 3. A top article also raises m_topCount, so call this once per
// entry actually inserted.
int DepthNormalWidget::FindInsertIndex(const DepthArticleItem& article) {
  const uint64_t score = article.sort_score;
  if (article.is_top) {
    int index = m_topCount;
    for (int i = 0; i < m_topCount && i < m_items.size(); ++i) {
      if (m_items[i]->Text()->GetSortScore() < score) {
        index = i;
        break;
      }
    }
    ++m_topCount;
    return index;
  }
  for (int i = m_topCount; i < m_items.size(); ++i) {
    if (m_items[i]->Text()->GetSortScore() < score) return i;
  }
  return m_items.size();
}

void DepthNormalWidget::AddItem(const DepthArticleItem& article, bool sorted) {
  DepthNormaItem* item = new DepthNormaItem(m_services, this, static_cast<int>(article.id));
  item->SetData(article);
  // Unsorted entries go to the end without the top flag: m_topCount is not raised for them, so
  // RemoveItem must not lower it.
  int position = m_items.size();
  if (sorted) {
    position = FindInsertIndex(article);
    if (article.is_top) item->SetTop(true);
  }
  m_itemLayout->insertWidget(position, item);
  m_items.insert(position, item);
  connect(item, &DepthNormaItem::ItemClicked, this, &DepthNormalWidget::ItemClicked, Qt::QueuedConnection);
  connect(item, &DepthNormaItem::Clicked, this, &DepthNormalWidget::Clicked, Qt::QueuedConnection);
  // A new head takes over the top look, and the former head has to lose it.
  if (sorted && position == 0) RestyleItems();
}

void DepthNormalWidget::RestyleItems() {
  for (int i = 0; i < m_items.size(); ++i) {
    DepthNormaItem* item = m_items[i];
    item->SetIndex(i);
    // A selected entry keeps its click look even at the head; its index is still updated.
    if (item->IsSelected()) continue;
    if (i == 0) {
      item->SetTopState();
    } else {
      item->SetUnclickState();
    }
  }
}

void DepthNormalWidget::RemoveItem(int id) {
  int index = -1;
  for (int i = 0; i < m_items.size(); ++i) {
    if (m_items[i]->Id() == id) {
      index = i;
      break;
    }
  }
  if (index < 0) return;
  DepthNormaItem* item = m_items[index];
  // Both pointers are cleared before the signal, so a handler connected to it does not find the
  // entry that is going away.
  if (item == m_selectedItem || (m_selectedRelevant && item->Relevant() == m_selectedRelevant)) {
    m_selectedItem = nullptr;
    m_selectedRelevant = nullptr;
    emit Clicked(QString());
  }
  item->setParent(nullptr);
  m_itemLayout->removeWidget(item);
  if (item->IsTop() && m_topCount > 0) --m_topCount;
  m_items.removeAt(index);
  // After removeAt, index equals the size only if the last entry went, and then no other entry has
  // moved.
  if (index != m_items.size()) RestyleItems();
  item->close();
  item->deleteLater();
}

// Refills the entry in place: its position and top flag stay as AddItem set them, and an unknown
// id changes nothing.
void DepthNormalWidget::ModifyItem(const DepthArticleItem& article) {
  for (DepthNormaItem* item : m_items) {
    if (item->Id() == static_cast<int>(article.id)) {
      item->SetData(article);
      return;
    }
  }
}

void DepthNormalWidget::UpdateReadCounts(const std::map<unsigned long, CountInfo>& counts) {
  for (const auto& count : counts) {
    for (DepthNormaItem* item : m_items) {
      if (item->Id() == static_cast<int>(count.first)) {
        item->Text()->SetReadNumText(FormatReadNum(static_cast<unsigned int>(count.second.reading_num)));
      }
    }
  }
}

// One request runs at a time: m_loading is set here and cleared in AppendEarlier. The list is
// copied inside the answer so that the append does not depend on the publisher's pointer. A null
// list is passed on as an empty one; without that, m_loading would stay set and no further page
// could be asked for.
void DepthNormalWidget::RequestEarlier() {
  IDepthPublisher* publisher = m_services.depthArticles();
  if (m_loading || !publisher) return;
  m_loading = true;
  auto append = lumisk::OnGui(this, [this](const std::list<DepthArticleItem>& articles) { AppendEarlier(articles); });
  publisher->RequestEarlierDepth([append](std::list<DepthArticleItem>* articles) {
    std::list<DepthArticleItem> copy;
    if (articles) copy = *articles;
    append(copy);
  });
}

void DepthNormalWidget::LoadDepthMore(int value) {
  QScrollBar* bar = m_scroll->verticalScrollBar();
  // With a maximum of 1000, values from 995 on ask for the next page.
  if (m_loading || !bar->isVisible() || value < bar->maximum() - 5) return;
  RequestEarlier();
}

void DepthNormalWidget::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  QScrollBar* bar = m_scroll->verticalScrollBar();
  // The bar sends no valueChanged when it cannot move, so the wheel has to ask when the list is
  // too short to scroll or already at its end. One notch down is -120 and gives -1.
  if (!m_loading && ((steps == -1 && !bar->isVisible()) || bar->value() == bar->maximum())) RequestEarlier();
  QWidget::wheelEvent(event);
}

void DepthNormalWidget::AppendEarlier(std::list<DepthArticleItem> articles) {
  // The top count stays as it is: the entries it counts are still at the head.
  m_loading = false;
  for (const DepthArticleItem& article : articles) AddItem(article, false);
}
