#pragma once

#include <QDialog>

#include "shell/Export.h"
#include "widgets/framework/WidgetResizeHandler.h"

class QPushButton;
class QTextEdit;

// The modal dialog in which the user writes an opinion about the client.
// The text goes to the service as a signed POST on a worker thread; the
// dialog closes when the service took it and stays with a prompt otherwise.
// It deletes itself when closed.
class CFeedBackWidget : public QDialog {
  Q_OBJECT

 public:
  // The longest opinion, in characters.
  static constexpr int kMaxLength = 10000;

  explicit CFeedBackWidget(QWidget* parent = nullptr);
  ~CFeedBackWidget() override;

  QTextEdit* TextEdit() const { return m_text; }
  QPushButton* ConfirmButton() const { return m_confirm; }

 protected:
  bool event(QEvent* event) override;

 private:
  void InitializeUI();
  void LoadStyle();
  void LimitLength();
  void Send();
  void OnSent(bool ok);
  void ShowPrompt(const QString& text);

  WidgetResizeHandler m_resize;
  QTextEdit* m_text = nullptr;
  QPushButton* m_confirm = nullptr;
};
