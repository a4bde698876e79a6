/*
 * Hands out one shared frameless dialog, created on the first request made while a QApplication
 * exists; before that the result is null, and the QPointer clears itself when the dialog is
 * deleted.
 */
#include "marketviews/StockF10Dialog.h"

#include <QApplication>

CStockF10Dialog::CStockF10Dialog() : QDialog(nullptr, Qt::FramelessWindowHint) {}

CStockF10Dialog* CStockF10Dialog::GetInstance() {
  static QPointer<CStockF10Dialog> instance;
  if (!instance && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    instance = new CStockF10Dialog;
    // Goes with the application, before the widgets' system does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, instance.data(), &QObject::deleteLater);
  }
  return instance.data();
}
