/*
 * Loads columns and articles from the publishers, merges article pages into lists ordered by
 * score, and tells the views when to redraw. Request picks the load; the publisher's callback
 * copies what it was handed and posts the copy to the GUI thread, where an On method changes the
 * state and emits a signal. A new column list leads on to the banners and to the articles of the
 * selected column. Articles are kept by column id, not by position, so they survive a reordered
 * column list.
 */
#include "news/reference/IRModel.h"

#include <algorithm>
#include <vector>

#include "newscenter/CommonPublisher.h"
#include "qtservices/GuiThread.h"

namespace {

constexpr int kBannerWidth = 281;
constexpr int kBannerHeight = 136;
constexpr int kCountedArticles = 10;

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// sort_score fills both time and sortScore, so the time on a card is the value the list is ordered
// by. Ids are narrowed to unsigned int here, and the id comparisons below cast the same way; one
// without the cast could miss its article.
IRArticle MakeArticle(const ExclusiveColumnArticle& source) {
  IRArticle article;
  article.id = static_cast<unsigned int>(source.id);
  article.title = Q(source.title);
  article.time = source.sort_score;
  article.sortScore = source.sort_score;
  article.readCount = static_cast<unsigned int>(source.reading_num);
  article.url = Q(source.showurl);
  article.imageUrl = Q(source.neican_img);
  return article;
}

IRSelectionModel* g_selection = new IRSelectionModel;

}  // namespace

IRSelectionModel* IRSelectionModel::Instance() { return g_selection; }

IRModel* IRModel::Instance() {
  static IRModel* model = new IRModel;
  return model;
}

IRModel::IRModel() = default;

IRModel::~IRModel() {
  qDeleteAll(m_articles);
}

// Goes from position to column id to vector. Null means a bad position or a column that has no
// vector yet, so callers have to test for it.
QVector<IRArticle>* IRModel::Articles(int column) const {
  if (column < 0 || column >= m_columns.size()) return nullptr;
  return m_articles.value(m_columns[column].id, nullptr);
}

// The reference to the map's own slot is what stores the new vector; a plain pointer copy would
// leave null in the map. From here on m_articles.contains is true for the column, which LoadColumn
// takes as already loaded.
QVector<IRArticle>* IRModel::EnsureArticles(unsigned int columnId) {
  QVector<IRArticle>*& articles = m_articles[columnId];
  if (!articles) articles = new QVector<IRArticle>;
  return articles;
}

int IRModel::rowCount(int column) const {
  QVector<IRArticle>* articles = Articles(column);
  return articles ? articles->size() : 0;
}

int IRModel::columnCount() const { return m_columns.size(); }

QVariant IRModel::data(int column, int row, int role) const {
  QVector<IRArticle>* articles = Articles(column);
  if (!articles || role < IRRoleTitle || role > IRRoleArticleImage) return QVariant();
  // The two column roles need no row and are answered before the row check, but after the check
  // for a vector: a column without one gives no picture or colour.
  if (role == IRRoleColumnImage) return m_columns[column].imagePath;
  if (role == IRRoleColumnColor) return m_columns[column].calendarColor;
  if (row < 0 || row >= articles->size()) return QVariant();
  const IRArticle& article = (*articles)[row];
  switch (role) {
    case IRRoleTitle:
      return article.title;
    case IRRoleUrl:
      return article.url;
    case IRRoleReadCount:
      return article.readCount;
    case IRRoleTime:
      return QVariant::fromValue<qulonglong>(article.time);
    default:
      return m_columns[column].id == 1 ? article.imageUrl : QString("");
  }
}

QVariant IRModel::headerData(int section, int orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  if (section < 0 || section >= m_columns.size()) return QVariant();
  return m_columns[section].title;
}

unsigned int IRModel::columnId(int index) const {
  if (index < 0 || index >= m_columns.size()) return 0;
  return m_columns[index].id;
}

void IRModel::Request(int index, int kind, int mode) {
  if (kind == 1 && (mode == 2 || mode == 3)) {
    ReloadColumns();
  } else if (kind == 2 && mode == 0) {
    LoadColumn(index);
  } else if (kind == 2 && mode == 1) {
    LoadOlderPage(index);
  }
}

void IRModel::ReloadColumns() {
  IExclusivePublisher* publisher = m_services.exclusiveColumns();
  if (!publisher) return;
  publisher->RequestColumnList([this, gui = lumisk::GuiGuard(this)](std::list<ExclusiveColumn>* columns) {
    if (!columns) return;
    std::list<ExclusiveColumn> copy = *columns;
    lumisk::PostToGui(gui, [this, copy] { OnColumns(copy); });
  });
}

// An empty list leaves the old columns in place. Otherwise the selection follows the column's id:
// if id 7 was selected at position 0 and is now found at position 2, selected becomes 2. An id
// that is gone falls back to 0.
void IRModel::OnColumns(const std::list<ExclusiveColumn>& columns) {
  if (columns.empty()) return;
  int current = IRSelectionModel::Instance()->currentColumn();
  bool remembered = current >= 0 && current < m_columns.size();
  // Has to be read before clear() empties the columns it indexes.
  unsigned int selectedId = remembered ? m_columns[current].id : 0;
  m_columns.clear();
  for (const ExclusiveColumn& source : columns) {
    IRColumn column;
    column.id = source.column_id;
    column.title = Q(source.title);
    column.imageUrl = Q(source.neican_pic);
    column.calendarColor = Q(source.calendar_color);
    m_columns.append(column);
  }
  for (int i = 0; i < m_columns.size(); ++i) LoadBanner(i);
  int selected = 0;
  if (remembered) {
    for (int j = 0; j < m_columns.size(); ++j) {
      if (m_columns[j].id == selectedId) {
        selected = j;
        break;
      }
    }
  }
  // Set before the load, so the redraw that follows the answer reads the new column.
  IRSelectionModel::Instance()->setCurrent(selected, 0);
  LoadColumn(selected);
}

void IRModel::LoadBanner(int index) {
  const IRColumn& column = m_columns[index];
  if (column.imageUrl.isEmpty()) return;
  // The column id rides with the answer: the list may be reordered before
  // the picture arrives, and the picture belongs to its column, not its slot.
  unsigned int id = column.id;
  m_services.loadImage(column.imageUrl, kBannerWidth, kBannerHeight,
                       [this, gui = lumisk::GuiGuard(this), id](bool ok, const QString& path) {
                         if (!ok) return;
                         lumisk::PostToGui(gui, [this, id, path] { OnBanner(id, path); });
                       });
}

// The loop runs on after a match, so columns sharing an id all get the path.
void IRModel::OnBanner(unsigned int columnId, const QString& path) {
  bool found = false;
  for (IRColumn& column : m_columns) {
    if (column.id == columnId) {
      column.imagePath = path;
      found = true;
    }
  }
  if (found) emit signalViewUpdate();
}

// The first load of a column asks for a page; once a vector is held, only the changes and the read
// counts are asked for.
void IRModel::LoadColumn(int index) {
  if (index < 0 || index >= m_columns.size()) return;
  IExclusivePublisher* publisher = m_services.exclusiveColumns();
  if (!publisher) return;
  unsigned int id = m_columns[index].id;
  if (!m_articles.contains(id)) {
    publisher->RequestArticleList(
        id, [this, gui = lumisk::GuiGuard(this)](unsigned int columnId, std::list<ExclusiveColumnArticle>* page) {
          // Returning here creates no vector, so the next LoadColumn asks for the first page
          // again.
          if (!page || page->empty()) return;
          std::list<ExclusiveColumnArticle> copy = *page;
          lumisk::PostToGui(gui,
                                                          [this, columnId, copy] { OnFirstPage(columnId, copy); });
        });
    return;
  }
  publisher->RequestArticleListOperation(
      id, [this, gui = lumisk::GuiGuard(this)](unsigned int columnId, ExclusiveArticleListOperation* operation) {
        if (!operation) return;
        ExclusiveArticleListOperation copy = *operation;
        lumisk::PostToGui(gui, [this, columnId, copy] { OnOperation(columnId, copy); });
      });
  LoadReadCounts(index);
}

void IRModel::OnFirstPage(unsigned int columnId, const std::list<ExclusiveColumnArticle>& page) {
  // A second first page (two quick clicks) merges into what the first one
  // and any older pages brought instead of throwing them away.
  MergeArticles(*EnsureArticles(columnId), page);
  emit signalViewUpdate();
}

// Removal comes last, so an id both added and removed ends up gone. The signal goes out even if
// the column has no vector.
void IRModel::OnOperation(unsigned int columnId, const ExclusiveArticleListOperation& operation) {
  QVector<IRArticle>* articles = m_articles.value(columnId, nullptr);
  if (articles) {
    MergeArticles(*articles, operation.added);
    for (const ExclusiveColumnArticle& modified : operation.modified) {
      for (IRArticle& held : *articles) {
        if (held.id == static_cast<unsigned int>(modified.id)) {
          // sortScore stays as it was, so the article keeps its place and the order still holds.
          held.title = Q(modified.title);
          held.url = Q(modified.showurl);
          held.imageUrl = Q(modified.neican_img);
          break;
        }
      }
    }
    for (unsigned long removed : operation.removed) {
      for (int i = 0; i < articles->size(); ++i) {
        if ((*articles)[i].id == static_cast<unsigned int>(removed)) {
          // MergeArticles admits an id once, so the first match is the only one, and leaving the
          // loop avoids walking on over shifted indexes.
          articles->remove(i);
          break;
        }
      }
    }
  }
  emit signalViewUpdateAndResetPosition();
}

void IRModel::LoadOlderPage(int index) {
  if (index < 0 || index >= m_columns.size()) return;
  IExclusivePublisher* publisher = m_services.exclusiveColumns();
  if (!publisher) return;
  unsigned int id = m_columns[index].id;
  // Scrolling near the end fires on every step; one request per column is
  // enough until its answer (also an empty one) is back.
  if (!m_olderPending.insert(id).second) return;
  QVector<IRArticle>* articles = m_articles.value(id, nullptr);
  // The last article has the lowest score and marks where the older page begins: with scores 90,
  // 70 and 50 held, 50 is sent. A column without articles sends 0.
  uint64_t lastTime = articles && !articles->isEmpty() ? articles->last().sortScore : 0;
  publisher->RequestEarlierArticleList(
      id, lastTime, [this, gui = lumisk::GuiGuard(this), id](unsigned int columnId, std::list<ExclusiveColumnArticle>* page) {
        // A null page is still posted as an empty list, because only the closure clears
        // m_olderPending; without it the column could never ask for older pages again.
        std::list<ExclusiveColumnArticle> copy;
        if (page) copy = *page;
        lumisk::PostToGui(gui, [this, id, columnId, copy] {
          m_olderPending.erase(id);
          OnOlderPage(columnId, copy);
        });
      });
}

void IRModel::OnOlderPage(unsigned int columnId, const std::list<ExclusiveColumnArticle>& page) {
  if (page.empty()) return;
  MergeArticles(*EnsureArticles(columnId), page);
  emit signalViewUpdate();
}

void IRModel::LoadReadCounts(int index) {
  ICommonPublisher* publisher = m_services.readCounts();
  if (!publisher) return;
  QVector<IRArticle>* articles = Articles(index);
  std::vector<unsigned long> ids;
  if (articles) {
    for (int i = 0; i < std::min(kCountedArticles, articles->size()); ++i) ids.push_back((*articles)[i].id);
  }
  publisher->RequestCountInfo(ids, [this, gui = lumisk::GuiGuard(this)](CountInfoMap* counts) {
    CountInfoMap copy;
    if (counts) copy = *counts;
    lumisk::PostToGui(gui, [this, copy] { OnCounts(copy); });
  });
}

void IRModel::OnCounts(const CountInfoMap& counts) {
  for (const auto& entry : counts) {
    // An article can sit in several columns, so every vector is searched.
    for (QVector<IRArticle>* articles : m_articles) {
      for (IRArticle& article : *articles) {
        if (article.id == static_cast<unsigned int>(entry.first)) {
          article.readCount = static_cast<unsigned int>(entry.second.reading_num);
        }
      }
    }
  }
  emit signalViewUpdate();
}

void IRModel::MergeArticles(QVector<IRArticle>& held, const std::list<ExclusiveColumnArticle>& page) {
  for (const ExclusiveColumnArticle& received : page) {
    unsigned int id = static_cast<unsigned int>(received.id);
    // The whole vector, not only what lies before the insertion point: an
    // article whose score rose would otherwise be shown twice.
    bool known = std::any_of(held.begin(), held.end(), [id](const IRArticle& a) { return a.id == id; });
    if (known) continue;
    // Equal scores go behind those already held: with 90, 70 and 50 held, a new 70 passes 90 and
    // 70 and lands at index 2. This relies on the vector being in falling order already.
    int at = 0;
    while (at < held.size() && received.sort_score <= held[at].sortScore) ++at;
    held.insert(at, MakeArticle(received));
  }
}
