/*
 * Keeps at most one tracked window, which each request reuses with a new address and title.
 */
#include "WebLocalView.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Closing deletes the window, which nulls this pointer, so the next request builds a new one.
QPointer<CWebLocalView> g_view;
}

CWebLocalView::CWebLocalView() : QWidget(nullptr) {
  setAttribute(Qt::WA_DeleteOnClose);
  resize(480, 320);
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(this));
}

CWebLocalView* CWebLocalView::CreateWebLoaclView(const QString& url, const QString& time, QWidget*) {
  if (!g_view) g_view = new CWebLocalView;
  g_view->m_url = url;
  g_view->setWindowTitle(time);
  g_view->findChild<QLabel*>()->setText(url);
  g_view->show();
  return g_view;
}

CWebLocalView* CWebLocalView::Current() { return g_view; }
