#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Entry widgets of the popup combo boxes, each carrying its id.

class CPushButtonItem : public QPushButton {
 public:
  CPushButtonItem(const QString& text, int id, QWidget* parent);
  ~CPushButtonItem() override;
  int GetId() const { return m_id; }

 private:
  int m_id;
};

class CRadioButtonItem : public QRadioButton {
 public:
  CRadioButtonItem(const QString& text, int id, QWidget* parent);
  int GetId() const { return m_id; }

 protected:
  // A click anywhere on the entry chooses it.
  bool hitButton(const QPoint& pos) const override;

 private:
  int m_id;
};

class CCheckBoxItem : public QCheckBox {
 public:
  CCheckBoxItem(const QString& text, int id, QWidget* parent);
  int GetId() const { return m_id; }

 protected:
  bool hitButton(const QPoint& pos) const override;

 private:
  int m_id;
};

// The inner combo: the wheel over a closed combo changes nothing.
class CCustomComboBox : public QComboBox {
 public:
  explicit CCustomComboBox(QWidget* parent);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

// The inner combo's read-only line edit.
class CLineEditItem : public QLineEdit {
 public:
  explicit CLineEditItem(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};
