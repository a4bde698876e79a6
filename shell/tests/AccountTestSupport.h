#pragma once
// Helpers of the account windows' tests: pictures, chosen files, prompts.
#include <cstdlib>
#include <deque>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTemporaryDir>

#include "account/AccountSupport.h"
#include "widgets/controls/SendPromptMessage.h"

namespace accounttest {

// How a popup box cuts its text: empty when the inner combo box and its line
// edit lie inside the box and the edit holds a whole line of its font.
inline QString BoxCut(QWidget* box) {
  auto* inner = box->findChild<QComboBox*>();
  if (!inner || !inner->lineEdit()) return "no inner combo box";
  QLineEdit* edit = inner->lineEdit();
  const QRect combo = inner->geometry();
  const QRect line(edit->mapTo(box, QPoint(0, 0)), edit->size());
  const auto text = [](const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  };
  if (!box->rect().contains(combo)) return "combo " + text(combo) + " outside " + text(box->rect());
  if (!box->rect().contains(line)) return "edit " + text(line) + " outside " + text(box->rect());
  if (edit->height() < edit->fontMetrics().height())
    return QString("edit %1 px for a %2 px line").arg(edit->height()).arg(edit->fontMetrics().height());
  return QString();
}

// A picture of one colour, padded with trailing bytes to `bytes` when given.
inline QString Picture(const QTemporaryDir& dir, const QString& name, const QColor& colour, QSize size = QSize(80, 80),
                       qint64 bytes = 0) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(name);
  image.save(path, "PNG");
  if (bytes > 0) {
    QFile file(path);
    file.open(QIODevice::Append);
    file.write(QByteArray(static_cast<int>(bytes - file.size()), '\0'));
  }
  return path;
}

inline bool Near(const QColor& a, const QColor& b, int tolerance = 8) {
  return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
         std::abs(a.blue() - b.blue()) < tolerance;
}

// The files the file dialog "chooses", in turn; the folders it was opened in.
struct Chooser {
  std::deque<QString> files;
  std::deque<QString> folders;
  void Install(accountui::Services& services) {
    services.chooseFile = [this](QWidget*, const QString&, const QString& folder, const QString&) {
      folders.push_back(folder);
      if (files.empty()) return QString();
      const QString file = files.front();
      files.pop_front();
      return file;
    };
  }
};

// The text of the newest visible prompt, among `parent`'s children or the
// top-level windows when `parent` is null; empty when none shows.
inline QString PromptText(QWidget* parent = nullptr) {
  QString text;
  const QList<SendPromptMessage*> children =
      parent ? parent->findChildren<SendPromptMessage*>() : QList<SendPromptMessage*>();
  QList<QWidget*> candidates;
  for (SendPromptMessage* prompt : children) candidates << prompt;
  if (!parent) candidates = QApplication::topLevelWidgets();
  for (QWidget* widget : candidates) {
    auto* prompt = qobject_cast<SendPromptMessage*>(widget);
    if (prompt && prompt->isVisible()) text = prompt->findChild<QLabel*>("LabelContext")->text();
  }
  return text;
}

// Closes every prompt, so the next one is read alone.
inline void ClosePrompts() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* prompt = qobject_cast<SendPromptMessage*>(widget)) prompt->hide();
  }
}

}  // namespace accounttest
