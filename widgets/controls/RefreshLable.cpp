#include "widgets/controls/RefreshLable.h"

#include <QMouseEvent>

RefreshLable::RefreshLable(QWidget* parent) : QLabel(parent) {}

RefreshLable::~RefreshLable() {
  if (m_movie) m_movie->deleteLater();
}

void RefreshLable::SetGifPath(const QString& path) {
  if (m_movie) m_movie->deleteLater();
  m_movie = new QMovie(path, QByteArray());
  m_movie->setCacheMode(QMovie::CacheAll);
  m_movie->setScaledSize(size());
  setMovie(m_movie);
}

void RefreshLable::Start() {
  if (!m_movie || m_stopped != 1) return;
  m_movie->start();
  m_movie->setSpeed(50);
  m_stopped = 0;
}

void RefreshLable::Restart() {
  if (!m_movie) return;
  m_movie->start();
  m_stopped = 0;
}

void RefreshLable::Stop() {
  if (!m_movie) return;
  m_movie->stop();
  m_movie->jumpToFrame(0);
  m_stopped = 1;
}

void RefreshLable::StopMoive() {
  if (!m_movie) return;
  m_movie->stop();
  m_movie->jumpToFrame(0);
}

QMovie::MovieState RefreshLable::GetState() { return m_movie ? m_movie->state() : QMovie::NotRunning; }

void RefreshLable::mouseReleaseEvent(QMouseEvent*) { emit RefreshClick(); }
