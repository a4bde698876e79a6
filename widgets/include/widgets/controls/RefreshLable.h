#pragma once

#include <QLabel>
#include <QMovie>

#include "widgets/Export.h"

class QMouseEvent;

// Label that plays a GIF (usually a spinning refresh mark) and reports a
// click through RefreshClick.
class FENNIMOR_EXPORT RefreshLable : public QLabel {
  Q_OBJECT

 public:
  explicit RefreshLable(QWidget* parent = nullptr);
  ~RefreshLable() override;

  // Give the label its final size first: the movie is scaled to it.
  void SetGifPath(const QString& path);
  // Starts at half the GIF's own rate; does nothing again until Stop.  The
  // frames turn only while the label is visible (a hidden one resumes when
  // shown); GetState tells Running all the same.
  void Start();
  void Restart();
  void Stop();
  // Halts and rewinds without making the next Start run.
  FENNIMOR_NO_EXPORT void StopMoive();
  // NotRunning while there is no movie.
  QMovie::MovieState GetState();

 signals:
  void RefreshClick();

 protected:
  FENNIMOR_NO_EXPORT void mouseReleaseEvent(QMouseEvent* event) override;
  FENNIMOR_NO_EXPORT void showEvent(QShowEvent* event) override;
  FENNIMOR_NO_EXPORT void hideEvent(QHideEvent* event) override;

 private:
  FENNIMOR_NO_EXPORT void Play();

  int m_stopped = 1;
  bool m_playing = false;  // started and not stopped since
  QMovie* m_movie = nullptr;
};
