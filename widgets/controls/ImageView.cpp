#include "widgets/controls/ImageView.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QUrl>

#include "qtservices/GuiThread.h"
#include "qtservices/ImageProcessCache.h"
#include "qtservices/ImageUtils.h"

ImageView::ImageView(QWidget* parent, QString path, MODE mode, int width, int height)
    : QLabel(parent), m_mode(mode), m_width(width), m_height(height) {
  SetBackgroundImage(path);
}

ImageView::ImageView(QWidget* parent, const QPixmap& picture, MODE mode, int width, int height)
    : QLabel(parent), m_mode(mode), m_width(width), m_height(height) {
  SetBackgroundImage(picture);
}

ImageView::~ImageView() = default;

void ImageView::Load(QString& pathOrUrl) {
  if (pathOrUrl.isEmpty()) return;
  if (!IsHttpURL(pathOrUrl)) {
    SetBackgroundImage(pathOrUrl);
    return;
  }
  m_wanted = pathOrUrl;
  // The cache may answer on a download thread; the widget is touched on
  // the GUI thread only, and only while it still exists.
  const QString url = pathOrUrl;
  ImageProcessCache::Instance()->AsynImageCache(
      url, m_width, m_height, lumisk::OnGui(this, [this, url](bool success, const QString& path) {
        if (url == m_wanted) UpdateImage(success, path);
      }));
}

void ImageView::Load(const QPixmap& picture) {
  m_wanted.clear();
  SetBackgroundImage(picture);
}

QSize ImageView::ShownAt() const { return m_mode == FIX_TO_SIZE ? QSize(m_width, m_height) : QSize(); }

void ImageView::SetBackgroundImage(QString& path) {
  m_wanted = path;
  // Our own pictures are read here, by Qt's reader.
  if (ImageUtils::IsOwnResource(path)) {
    SetBackgroundImage(QPixmap::fromImage(ImageUtils::OwnPicture(path)));
    return;
  }
  // Another file is one the image cache holds, or is decoded off the GUI
  // thread; the picture shown so far stays until it arrives, and a later
  // Load wins.
  const QString wanted = path;
  ImageProcessCache::Instance()->PictureLater(
      path, ShownAt(), this,
      [this, wanted](const QImage& picture) {
        if (wanted == m_wanted) SetBackgroundImage(QPixmap::fromImage(picture));
      },
      ImageUtils::PictureFrom::kKeptFile);
}

void ImageView::SetBackgroundImage(const QPixmap& picture) {
  switch (m_mode) {
    case RESIZE_TO_PICTURE:
      setPixmap(picture);
      resize(picture.width(), picture.height());
      break;
    case FIX_TO_PICTURE:
      setPixmap(picture);
      setFixedSize(picture.width(), picture.height());
      break;
    case FIX_TO_SIZE:
      setPixmap(picture);
      setFixedSize(m_width, m_height);
      break;
    default:
      setPixmap(picture);
      break;
  }
  update();
}

void ImageView::AddText(QPoint& position, QFont& font, QString& text, QColor& colour) {
  std::unique_ptr<TextItem> item(new TextItem);
  item->position = position;
  item->font = font;
  item->colour = colour;
  item->text = text;
  m_texts.push_back(std::move(item));
}

void ImageView::SetWidgitBackgroundImage(QWidget* widget, QString normal, QString hover, QString pressed,
                                         bool fixSize) {
  if (!widget) return;
  QString style = QString("QWidget{border-image:url(%1);}").arg(normal);
  if (!hover.isEmpty()) style += QString("QWidget:hover{border-image:url(%1);}").arg(hover);
  if (!pressed.isEmpty()) style += QString("QWidget:pressed{border-image:url(%1);}").arg(pressed);
  widget->setStyleSheet(style);
  if (fixSize) {
    const QImage image(normal);
    widget->setFixedHeight(image.height());
    widget->setFixedWidth(image.width());
  }
}

void ImageView::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  for (const auto& item : m_texts) {
    painter.setPen(QPen(item->colour));
    painter.setFont(item->font);
    painter.drawText(item->position, item->text);
  }
}

bool ImageView::IsHttpURL(QString& text) {
  const QString scheme = QUrl(text).scheme();
  return scheme.compare("http", Qt::CaseInsensitive) == 0 || scheme.compare("https", Qt::CaseInsensitive) == 0;
}

void ImageView::UpdateImage(bool success, const QString& path) {
  if (!success) return;
  const QString wanted = m_wanted;
  // As the cache processed it; a cached file that does not decode is a
  // failed fetch: the picture stays.
  ImageProcessCache::Instance()->PictureLater(path, ShownAt(), this, [this, wanted](const QImage& picture) {
    if (wanted == m_wanted && !picture.isNull()) SetBackgroundImage(QPixmap::fromImage(picture));
  });
}

WindowImageView::WindowImageView(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

WindowImageView::~WindowImageView() = default;

void WindowImageView::SetBackImage(const QString& path, int width, int height) {
  const QSize target = (width != 0 && height != 0) ? QSize(width, height) : size();
  m_wanted = path;
  m_target = target;
  auto show = [this, path, target](const QImage& decoded) {
    if (path != m_wanted || target != m_target) return;
    const QPixmap picture =
        QPixmap::fromImage(decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    QPalette palette;
    palette.setBrush(QPalette::Window, QBrush(picture));
    setPalette(palette);
  };
  // Our own pictures are read here, by Qt's reader.
  if (ImageUtils::IsOwnResource(path)) {
    show(ImageUtils::OwnPicture(path));
    return;
  }
  // Another file is decoded off the GUI thread; the background shown so far stays until then.
  ImageUtils::ReadPictureLater(path, target, this, show, ImageUtils::PictureFrom::kKeptFile);
}

void WindowImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit Clicked(true);
}

void WindowImageView::enterEvent(QEvent*) { emit MouseCross(true); }

void WindowImageView::leaveEvent(QEvent*) { emit MouseCross(false); }
