#pragma once

#include <QPushButton>

#include "widgets/Export.h"

class QKeyEvent;

// Push button that also clicks on Enter and Return.
class FENNIMOR_EXPORT EnhancedPushButton : public QPushButton {
  Q_OBJECT

 public:
  explicit EnhancedPushButton(QWidget* parent = nullptr);
  ~EnhancedPushButton() override;

  void keyPressEvent(QKeyEvent* event) override;
};
