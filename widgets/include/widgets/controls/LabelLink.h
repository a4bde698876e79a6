#pragma once

#include <QLabel>

#include "widgets/Export.h"

// Label that reports every mouse release as ClickLabel and lets the release
// reach its parent unless a link in it was activated.
class FENNIMOR_EXPORT LabelLink : public QLabel {
  Q_OBJECT

 public:
  explicit LabelLink(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  LabelLink(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

 signals:
  void ClickLabel();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  FENNIMOR_NO_EXPORT void Connect();

  bool m_linkActivated = false;
};
