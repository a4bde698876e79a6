#pragma once
// Pieces the collection and comment entries share.
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "widgets/controls/SendPromptMessage.h"

namespace personal {

// The entries' delete button rules, after their own rules.
inline const char* DeleteButtonStyle() {
  return "QLabel#LabelDelShow{color:#8f8f8f;text-align:left;font-size:12px;}"
         "QPushButton#ButtonDelAciton{background:transparent;padding:0px;color:#748caa;boreder:0px;text-align:left;"
         "font-size:12px;}"
         "QPushButton#ButtonDelAciton:hover{background:transparent;padding:0px;color:#4773aa;boreder:0px;text-align:"
         "left;font-size:12px;}"
         "QPushButton#ButtonDelAciton:pressed{background:transparent;padding:0px;color:#3167aa;boreder:0px;text-"
         "align:left;font-size:12px;}";
}

// "删除" of an entry whose article is gone.
inline QPushButton* NewDeleteButton() {
  auto* button = new QPushButton(QStringLiteral("删除"));
  button->setObjectName("ButtonDelAciton");
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// A removal the server refused: the entry stays and says so.
inline void ShowRemovalFailed(QWidget* entry) {
  QWidget* parent = entry->parentWidget() ? entry->parentWidget()->parentWidget() : nullptr;
  auto* prompt = new SendPromptMessage(SendFailedType, parent);
  prompt->SetContext(QStringLiteral("删除失败，请重试。"));
  prompt->activateWindow();
  prompt->show();
}

}  // namespace personal
