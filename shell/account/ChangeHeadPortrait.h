#pragma once
// The avatar at the top of the profile editor: the round picture and the
// "更换头像" button that runs a new upload dialog.  After an accepted upload
// it keeps the crop and hands the uploaded address and file to the editor.
#include <QPointer>

#include "account/UploadHeadPortrait.h"
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class CChangeHeadPortrait : public QWidget {
  Q_OBJECT

 public:
  CChangeHeadPortrait(const accountui::Services& services, QWidget* parent);
  ~CChangeHeadPortrait() override;

  void SetHeadPortrait(const QString& path);
  void SetPortraitUpdatable(bool updatable) { m_updatable = updatable; }
  QString GetAvatarUrl() const;
  void SetAvatarUrl(const QString& url);
  QString GetAvatarPath() const;
  QLabel* Picture() const { return m_picture; }
  CUploadHeadPortrait* UploadDialog() const { return m_upload; }

 public slots:
  int SelectPicture();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const accountui::Services m_services;
  bool m_updatable = true;
  QLabel* m_picture = nullptr;
  QPushButton* m_button = nullptr;
  QPointer<CUploadHeadPortrait> m_upload;
};
