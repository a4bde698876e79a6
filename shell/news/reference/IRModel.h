#pragma once
// The data of the internal-reference page: the exclusive columns, each
// column's articles newest first, and the selected column and article.
#include <cstdint>
#include <list>
#include <set>

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include "newscenter/ExclusiveTypes.h"
#include "newscenter/NewsTypes.h"
#include "widgets/framework/ShellServices.h"

struct IRColumn {
  unsigned int id = 0;
  QString title;
  QString imageUrl;
  QString imagePath;
  QString calendarColor;
};

struct IRArticle {
  unsigned int id = 0;
  QString title;
  uint64_t time = 0;
  uint64_t sortScore = 0;
  unsigned int readCount = 0;
  QString url;
  QString imageUrl;
};

enum IRRole {
  IRRoleTitle = 0,
  IRRoleColumnImage = 1,
  IRRoleColumnColor = 2,
  IRRoleUrl = 3,
  IRRoleReadCount = 4,
  IRRoleTime = 5,
  IRRoleArticleImage = 6,
};

// Lives on the GUI thread; publisher answers reach it through closures posted
// to that thread, so its state needs no lock.
class IRModel : public QObject {
  Q_OBJECT

 public:
  static IRModel* Instance();
  IRModel();
  ~IRModel() override;

  // The publishers and picture loader the model asks; the page that shows
  // the model hands its services in before its first request.
  void SetServices(const shell::Services& services) { m_services = services; }

  virtual int rowCount(int column) const;
  virtual int columnCount() const;
  virtual QVariant data(int column, int row, int role) const;
  // (any, 1, 2 or 3): the column list; (i, 2, 0): column i; (i, 2, 1): its
  // next older page.
  virtual void Request(int index, int kind, int mode);

  QVariant headerData(int section, int orientation, int role) const;
  unsigned int columnId(int index) const;

  // The merge of a page into a vector kept newest first (exposed for tests).
  static void MergeArticles(QVector<IRArticle>& held, const std::list<ExclusiveColumnArticle>& page);

 signals:
  void signalViewUpdate();
  void signalViewUpdateAndResetPosition();

 private:
  void ReloadColumns();
  void LoadColumn(int index);
  void LoadOlderPage(int index);
  void LoadReadCounts(int index);
  void LoadBanner(int index);

  void OnColumns(const std::list<ExclusiveColumn>& columns);
  void OnFirstPage(unsigned int columnId, const std::list<ExclusiveColumnArticle>& page);
  void OnOlderPage(unsigned int columnId, const std::list<ExclusiveColumnArticle>& page);
  void OnOperation(unsigned int columnId, const ExclusiveArticleListOperation& operation);
  void OnCounts(const CountInfoMap& counts);
  void OnBanner(unsigned int columnId, const QString& path);
  QVector<IRArticle>* Articles(int column) const;
  QVector<IRArticle>* EnsureArticles(unsigned int columnId);

  shell::Services m_services;
  QVector<IRColumn> m_columns;
  QMap<unsigned int, QVector<IRArticle>*> m_articles;
  // Columns with an older-page request in flight: one at a time per column.
  std::set<unsigned int> m_olderPending;
};

class IRSelectionModel : public QObject {
  Q_OBJECT

 public:
  static IRSelectionModel* Instance();

  virtual int currentColumn() const { return m_column; }
  virtual int currentRow() const { return m_row; }
  virtual void setCurrent(int column, int row) {
    m_column = column;
    m_row = row;
  }

 private:
  int m_column = 0;
  int m_row = 0;
};
