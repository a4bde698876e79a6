/*
 * Declares the carousel in three layers: picture pages, dots, and PictureCarousel, which holds the
 * lists of both together with the timer, the arrows and the current index. Banners come in through
 * SetData as one list, and BuildPages and BuildSwitches take such a list too. The signals of the
 * lower layers have the same arguments as slots of the carousel: ClickSwitch fits
 * CarouseSwitchClickSlots, and MouseEvent fits CarouseBackImageSlots. ClickPicture exists on the
 * page and on the carousel with the same url argument.
 */
#pragma once
// The banner carousel: 450x300 pictures sliding every 7 s, by the arrows or
// by a jump from the dots under the caption.
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>
#include <list>
#include <vector>

#include "newscenter/DepthTypes.h"

class QHBoxLayout;
class QPushButton;
class QTimer;

// The strip that holds the caption and the dots.
class WidgetCarouselLabel : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
};

// One picture page.
class CarouselBackImage : public QWidget {
  Q_OBJECT

 public:
  explicit CarouselBackImage(QWidget* parent);
  ~CarouselBackImage() override;

  void SetData(const DepthBannerItem& banner);
  void SetPicture(bool ok, const QString& path);
  QString GetUrl() const { return m_url; }
  QString GetTitle() const { return m_title; }
  QLabel* Picture() const { return m_picture; }

 signals:
  void ClickPicture(QString url);
  void MouseEvent(bool value);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString m_url;
  QString m_title;
  QLabel* m_picture = nullptr;
  QString m_image;        // the banner picture's address asked for last
  QString m_picturePath;  // the file whose picture the page waits for
};

// One dot.
class CarouseSwitch : public QWidget {
  Q_OBJECT

 public:
  explicit CarouseSwitch(QWidget* parent);

  void SetImage(const QString& path);
  QString Image() const { return m_image; }
  // Until this is called a dot reports 0, so two dots can be told apart by Id() only after each
  // got its own number.
  void SetId(int id) { m_id = id; }
  int Id() const { return m_id; }
  void SetTitle(const QString& title) { m_title = title; }
  QString Title() const { return m_title; }

 signals:
  void ClickSwitch(bool model, bool value, int id);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int m_id = 0;
  QString m_title;
  QWidget* m_dot = nullptr;
  QString m_image;
};

class PictureCarousel : public QWidget {
  Q_OBJECT

 public:
  explicit PictureCarousel(QWidget* parent);

  void SetData(const std::list<DepthBannerItem>& banners);
  void BuildPages(const std::list<DepthBannerItem>& banners);
  void BuildSwitches(const std::list<DepthBannerItem>& banners);
  void ClearPages();
  void ClearSwitches();
  QString ElideCaption(QString text);

  // What tests look at.
  const std::vector<CarouselBackImage*>& Pages() const { return m_pages; }
  // A reference to the live list: a caller that keeps it sees later changes, and a loop over it
  // must not run while dots are added or removed.
  const QList<CarouseSwitch*>& Switches() const { return m_switches; }
  int Current() const { return m_current; }
  // Answers for this carousel alone, while CarouselSlideIdle below answers for all of them.
  bool IsIdle() const { return m_idle; }
  QLabel* Caption() const { return m_caption; }
  QPushButton* LeftButton() const { return m_left; }
  QPushButton* RightButton() const { return m_right; }
  WidgetCarouselLabel* Strip() const { return m_strip; }
  QTimer* Timer() const { return m_timer; }
  int SlideDuration() const { return m_duration; }
  bool HasPending() const { return !m_pending.empty(); }

 signals:
  void ClickPicture(QString url);

 public slots:
  void RightClickSlots(bool checked = false);
  void LeftClickSlots(bool checked = false);
  void CarouseSwitchClickSlots(bool model, bool value, int id);
  void CarouseTimerSlots();
  void CarouseBackImageSlots(bool value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Slide(bool forward, bool checked);
  void SlideFinished(bool forward);
  void ArrowStyle(QPushButton* button, const QString& normal, const QString& lit);

  QPushButton* m_left = nullptr;
  QPushButton* m_right = nullptr;
  QHBoxLayout* m_dots = nullptr;
  QWidget* m_area = nullptr;
  WidgetCarouselLabel* m_strip = nullptr;
  QLabel* m_caption = nullptr;
  // Plain pointers: clearing the vector deletes no page, and a page deleted elsewhere leaves a
  // dangling entry until it is taken out.
  std::vector<CarouselBackImage*> m_pages;
  QList<CarouseSwitch*> m_switches;
  // Holds copies of the banners, not a pointer to a caller's list, so they stay valid after that
  // list is gone.
  std::list<DepthBannerItem> m_pending;
  int m_captionWidth = 422;
  int m_current = 0;
  int m_duration = 800;
  int m_bannerCount = 0;
  QTimer* m_timer = nullptr;
  bool m_idle = true;
  bool m_firstData = true;
};

// False while any carousel slides; dots ignore clicks then.
bool CarouselSlideIdle();
