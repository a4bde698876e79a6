#pragma once
// Answers the removal confirmation from the tests that trigger it.
#include <QApplication>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "widgets/controls/DeletePromptMessage.h"

namespace charvellatest {

// Answers the next confirmation with the button `name` once it shows;
// `asked`, when given, is set when it did.
inline void AnswerPrompt(const char* name, bool* asked = nullptr) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, name, asked] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<DeletePromptMessage*>(w);
      if (!dialog || !dialog->isVisible()) continue;
      poll->stop();
      poll->deleteLater();
      if (asked) *asked = true;
      QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
      return;
    }
  });
  poll->start();
}

}  // namespace charvellatest
