/*
 * Plays an animated GIF in a label and reports clicks on it. The wish to play, m_playing, is kept
 * apart from the movie's real state: hiding the label pauses the movie, and showing it resumes
 * only if playing is still wanted. SetGifPath has to come first, as the playback calls do nothing
 * without a movie.
 */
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
  // Takes the label's size at this moment; a later resize does not rescale the movie.
  m_movie->setScaledSize(size());
  setMovie(m_movie);
  m_playing = false;
}

void RefreshLable::Start() {
  // Start works only after Stop has set m_stopped; Restart has no such condition.
  if (!m_movie || m_stopped != 1) return;
  m_stopped = 0;
  m_playing = true;
  m_movie->setSpeed(50);
  Play();
}

void RefreshLable::Restart() {
  if (!m_movie) return;
  m_stopped = 0;
  m_playing = true;
  Play();
}

void RefreshLable::Stop() {
  if (!m_movie) return;
  m_playing = false;
  m_movie->stop();
  m_movie->jumpToFrame(0);
  m_stopped = 1;
}

void RefreshLable::StopMoive() {
  if (!m_movie) return;
  m_playing = false;
  m_movie->stop();
  m_movie->jumpToFrame(0);
}

QMovie::MovieState RefreshLable::GetState() {
  // A movie paused by hiding still counts as running.
  if (m_playing && m_movie) return QMovie::Running;
  return m_movie ? m_movie->state() : QMovie::NotRunning;
}

// Frames only turn while they can be seen: a hidden page's spinner costs a
// wake-up every frame for nothing.
void RefreshLable::Play() {
  if (!m_movie || !isVisible()) return;
  if (m_movie->state() == QMovie::Paused) {
    m_movie->setPaused(false);
  } else if (m_movie->state() == QMovie::NotRunning) {
    m_movie->start();
  }
}

void RefreshLable::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  if (m_playing) Play();
}

void RefreshLable::hideEvent(QHideEvent* event) {
  if (m_movie && m_movie->state() == QMovie::Running) m_movie->setPaused(true);
  QLabel::hideEvent(event);
}

void RefreshLable::mouseReleaseEvent(QMouseEvent*) { emit RefreshClick(); }
