#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "widgets/Export.h"

class QLabel;
class QShowEvent;

// Kind of a send prompt; picks its picture and default text.
enum SendRresultType {
  SendingType = 0,
  SendFailedType = 1,
  SendSucceedType = 2,
};

// White rounded toast with an icon and one line of text.  It shows itself
// without taking the focus and closes and deletes itself when its timer fires
// (2000 ms from construction unless SetCloseMsc says otherwise), so callers
// must not keep its pointer.
class FENNIMOR_EXPORT SendPromptMessage : public QWidget {
  Q_OBJECT

 public:
  explicit SendPromptMessage(SendRresultType type = SendSucceedType, QWidget* parent = nullptr);
  FENNIMOR_NO_EXPORT ~SendPromptMessage() override;

  void SetContext(const QString& text);
  void SetIconType(SendRresultType type);
  // Global point to centre on when there is no parent.
  void SetCenterPosition(const QPoint& pos);
  FENNIMOR_NO_EXPORT void SetCloseMsc(int msc);

 protected:
  FENNIMOR_NO_EXPORT void showEvent(QShowEvent* event) override;

 private slots:
  FENNIMOR_NO_EXPORT void TimeOutSlots();

 private:
  FENNIMOR_NO_EXPORT void initializeUI();

  QPoint m_centerPos;
  QTimer m_closeTimer;
  SendRresultType m_type;
  QLabel* m_labelContext = nullptr;
  QLabel* m_labelPic = nullptr;
  QWidget* m_parent = nullptr;
};
