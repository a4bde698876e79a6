#pragma once
// The avatar upload dialog: a picture is chosen, cropped with the crop
// panel, previewed round and as a small rounded square, saved as a PNG file
// in the persistent picture cache and uploaded.
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include "account/AccountSupport.h"
#include "widgets/framework/WidgetResizeHandler.h"

class CPicturePreviewPanel;
class QLabel;
class QPushButton;
class QStackedWidget;
class RefreshLable;
struct AccessError;

class CPreviewWidget : public QWidget {
 public:
  explicit CPreviewWidget(QWidget* parent);
  void SetPreview(const QPixmap& pixmap);
  QLabel* RoundPreview() const { return m_round; }
  QLabel* RectPreview() const { return m_rect; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* m_round = nullptr;
  QLabel* m_rect = nullptr;
};

class CUploadHeadPortrait : public QDialog {
  Q_OBJECT

 public:
  CUploadHeadPortrait(const accountui::Services& services, QWidget* parent);
  ~CUploadHeadPortrait() override;

  QString GetAvatarUrl() const { return m_url; }
  void SetAvatarUrl(const QString& url) { m_url = url; }
  QString GetAvatarPath() const { return m_path; }
  QPixmap GetRoundAvatar(const QSize& size, int radius) const;
  const QPixmap& Crop() const { return m_crop; }
  CPicturePreviewPanel* CropPanel() const { return m_panel; }
  // The folder name of a user's crops: the phone when it is all digits.
  static QString CropFolderName(const QString& phone);

 public slots:
  void SelectPicture();
  void UploadAvatar();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const accountui::Services m_services;
  void Reselect();
  // The chosen picture decoded (or not): the first one opens the crop page.
  void PictureLoaded(bool ok);
  // The picture under the 5 MiB limit; otherwise the prompt and false.
  bool SizeAccepted(const QString& path);
  void onUploadImageResult(const AccessError& error, const QString& url);
  void ShowFailure(const QString& text);

  WidgetResizeHandler m_mover;
  QPixmap m_crop;
  QString m_url;
  QString m_path;
  RefreshLable* m_busy = nullptr;
  QPushButton* m_reselect = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QWidget* m_title = nullptr;
  CPicturePreviewPanel* m_panel = nullptr;
  QStackedWidget* m_pages = nullptr;
};
