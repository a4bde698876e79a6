#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "widgets/Export.h"

// A label showing a local picture or one fetched through the image cache,
// sized by its mode, with text items painted over it.  Remote answers reach
// it on the GUI thread; an answer for a destroyed view is dropped.
class FENNIMOR_EXPORT ImageView : public QLabel {
  Q_OBJECT

 public:
  enum MODE { RESIZE_TO_PICTURE = 1, FIX_TO_PICTURE = 2, FIX_TO_SIZE = 3 };

  ImageView(QWidget* parent, QString path, MODE mode, int width, int height);
  FENNIMOR_NO_EXPORT ImageView(QWidget* parent, const QPixmap& picture, MODE mode, int width, int height);
  ~ImageView() override;

  // Empty: nothing; an http or https URL: fetched at the view's size (the
  // picture shown so far stays until a successful answer); otherwise a
  // local file, decoded off the GUI thread (the picture shown so far stays
  // until then) unless it is one of our resources.  The last Load wins.
  void Load(QString& pathOrUrl);
  FENNIMOR_NO_EXPORT void Load(const QPixmap& picture);
  FENNIMOR_NO_EXPORT void SetBackgroundImage(QString& path);
  FENNIMOR_NO_EXPORT void SetBackgroundImage(const QPixmap& picture);
  // Painted from the next repaint on.
  FENNIMOR_NO_EXPORT void AddText(QPoint& position, QFont& font, QString& text, QColor& colour);

  // Normal, hover and pressed backgrounds through a style sheet; with
  // `fixSize` the widget takes the normal picture's size.
  static void SetWidgitBackgroundImage(QWidget* widget, QString normal, QString hover, QString pressed,
                                       bool fixSize);

 protected:
  FENNIMOR_NO_EXPORT void paintEvent(QPaintEvent* event) override;

 private:
  struct FENNIMOR_NO_EXPORT TextItem {
    QPoint position;
    QFont font;
    QColor colour;
    QString text;
  };

  FENNIMOR_NO_EXPORT static bool IsHttpURL(QString& text);
  FENNIMOR_NO_EXPORT void UpdateImage(bool success, const QString& path);
  // The size a picture is decoded to cover: the fixed size, or its own.
  FENNIMOR_NO_EXPORT QSize ShownAt() const;

  QString m_wanted;  // the picture asked for last
  MODE m_mode;
  int m_width;
  int m_height;
  std::vector<std::unique_ptr<TextItem>> m_texts;
};

// A widget painting a picture, stretched to a size, as its background.
class FENNIMOR_EXPORT WindowImageView : public QWidget {
  Q_OBJECT

 public:
  FENNIMOR_NO_EXPORT explicit WindowImageView(QWidget* parent = nullptr);
  ~WindowImageView() override;

  // Width or height 0: stretched to the widget's current size.  A file
  // other than our resources is decoded off the GUI thread: the background
  // shown so far stays until it arrives.
  FENNIMOR_NO_EXPORT void SetBackImage(const QString& path, int width, int height);

 signals:
  void Clicked(bool value);
  void MouseCross(bool value);

 protected:
  FENNIMOR_NO_EXPORT void mousePressEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT void enterEvent(QEvent* event) override;
  FENNIMOR_NO_EXPORT void leaveEvent(QEvent* event) override;

 private:
  QString m_wanted;  // the background asked for last, and its size
  QSize m_target;
};
