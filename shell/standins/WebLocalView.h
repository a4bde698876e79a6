#pragma once

#include <QString>
#include <QWidget>

// Stand-in for the widget library's embedded web window until it lands: one
// plain window that names the page it would load (nothing is fetched).
class CWebLocalView : public QWidget {
  Q_OBJECT

 public:
  // Opens (or reuses) the window for `url` with `time` in its title.
  static CWebLocalView* CreateWebLoaclView(const QString& url, const QString& time, QWidget* parent);
  static CWebLocalView* Current();
  const QString& Url() const { return m_url; }

 private:
  CWebLocalView();
  QString m_url;
};
