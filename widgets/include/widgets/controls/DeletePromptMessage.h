#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include "widgets/Export.h"
#include "widgets/framework/WidgetResizeHandler.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;

// One question of the confirm dialog.  With a key, a ticked "不再提示"
// confirmed once answers later questions of that key at once, per user.
struct FENNIMOR_EXPORT DeletePromptStruct {
  QString title;
  QString content;
  QString okText;
  QString cancelText;
  bool showCheck = true;
  QString key;
};

// The client's confirmation dialog: PromptExec gives 1 when the user
// confirmed, 0 otherwise.
class FENNIMOR_EXPORT DeletePromptMessage : public QDialog {
  Q_OBJECT

 public:
  explicit DeletePromptMessage(QWidget* parent = nullptr);
  ~DeletePromptMessage() override;

  // The shared dialog, created on the first call; every call sets (or with
  // null clears) the widget it is centred on.
  static DeletePromptMessage* Instance(QWidget* anchor);

  void SetPromptMessage(const DeletePromptStruct& prompt);
  int PromptExec();
  void SetMoveMainWidget(QWidget* widget);
  // The global point the dialog is centred on; (0, 0) means none.
  void SsetMovePoint(QPoint& point);
  // Shakes sideways for 500 ms and comes to rest where it stood.
  void ShakeWindow();

 signals:
  void ClosePrompt();

 protected slots:
  // Emits ClosePrompt; the dialog then hides and PromptExec gives 0.
  FENNIMOR_NO_EXPORT void closeEvent(QCloseEvent* event) override;

 private:
  FENNIMOR_NO_EXPORT void showEvent(QShowEvent* event) override;
  FENNIMOR_NO_EXPORT void InitializeUI();
  FENNIMOR_NO_EXPORT void CloseWidget();
  FENNIMOR_NO_EXPORT void SetMoveWidget(QWidget* widget);
  FENNIMOR_NO_EXPORT void ConfirmSlots();
  FENNIMOR_NO_EXPORT QString UserTable() const;

  QLabel* m_logo = nullptr;
  QLabel* m_icon = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_content = nullptr;
  QPushButton* m_close = nullptr;
  QPushButton* m_ok = nullptr;
  QPushButton* m_cancel = nullptr;
  QCheckBox* m_check = nullptr;
  WidgetResizeHandler m_resizeHandler;
  QString m_storedKey;
  QWidget* m_anchor = nullptr;
  QWidget* m_mainAnchor = nullptr;
  QPoint m_movePoint;

  FENNIMOR_NO_EXPORT static DeletePromptMessage* m_DeletePromptMessage;
};
