#pragma once
// The F10 dialog of the quote pages, as a plain stand-in until that page
// lands: one frameless dialog for the process, empty, that the shell places
// beside its main window and the information bar hides.
#include <QDialog>
#include <QPointer>

#include "marketviews/Export.h"

class CHARVELLA_EXPORT CStockF10Dialog : public QDialog {
  Q_OBJECT

 public:
  // Made on first use; null without an application object.
  static CStockF10Dialog* GetInstance();
  void SetMoveMainWidget(QWidget* widget) { m_main = widget; }
  void Hide() { hide(); }

 private:
  CStockF10Dialog();
  QPointer<QWidget> m_main;
};
