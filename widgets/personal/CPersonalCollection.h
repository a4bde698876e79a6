#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

#include "usercenter/UserCollection.h"
#include "widgets/framework/ShellServices.h"

class ElidedLabel;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// One collected article of the personal centre's list; in combination mode
// the article of a comment entry.  Kinds: -1 news flash, 2 depth article
// (title, text and picture), anything else internal reference.
class CPersonalCollection : public QWidget {
  Q_OBJECT

 public:
  CPersonalCollection(const shell::Services& services, int kind, bool combination);
  ~CPersonalCollection() override;

  void SetCollectionData(unsigned long ownerUid, const CollectionItem& item);
  void SetClickBackground();
  void ResetBackground();
  uint64_t GetCollectionTime() const { return m_time; }

 signals:
  void Clicked(const QString& url);
  void ChangeBackground(CPersonalCollection* pCollection = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void InitializeUI();
  void InitializeNormalUI();
  void InitializeDeletedUI();
  void RefreshStyle();
  void UpdatePicture(bool ok, const QString& path);
  void DeleteCollectionSlots(bool checked = false);
  void DeleteCollectionCallback(const AccessError& error);

  const shell::Services m_services;
  int m_kind = 0;
  bool m_combination = false;
  uint32_t m_ownerUid = 0;
  int m_articleId = 0;
  uint64_t m_time = 0;
  QString m_url;
  bool m_deleted = false;
  QWidget* m_back = nullptr;
  QVBoxLayout* m_backLayout = nullptr;
  QHBoxLayout* m_contentRow = nullptr;
  QVBoxLayout* m_textColumn = nullptr;
  ElidedLabel* m_title = nullptr;
  ElidedLabel* m_context = nullptr;
  QLabel* m_picture = nullptr;
  QString m_image;        // the picture's address asked for last
  QString m_picturePath;  // the file whose picture the entry waits for
  QLabel* m_tag = nullptr;
  QLabel* m_timeLabel = nullptr;
};
