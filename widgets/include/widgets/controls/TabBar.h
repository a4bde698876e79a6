#pragma once

#include <QBoxLayout>
#include <QList>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>
#include <boost/function.hpp>
#include <map>

#include "widgets/Export.h"

class QAbstractButton;

// Push button that leaves its checked state to the bar that owns it.
class FENNIMOR_EXPORT GeneralBarButton : public QPushButton {
 public:
  explicit GeneralBarButton(QWidget* parent = nullptr);

 protected:
  FENNIMOR_NO_EXPORT void nextCheckState() override;
};

// Row or column of buttons tagged with ids, reporting clicks through one
// callback.  With power-of-two ids the callback's first argument is the bit
// mask of the checked buttons; at most `maxChecked` stay checked, the one
// checked longest ago giving way first.
class FENNIMOR_EXPORT TabBar : public QWidget {
 public:
  TabBar(const boost::function<void(int, bool)>& callback, QWidget* parent, unsigned int maxChecked,
         bool clickAgainUnchecks, QBoxLayout::Direction direction);
  ~TabBar() override;

  // A null button gets a new GeneralBarButton; returns the button added.
  QAbstractButton* AddToggleButton(int id, QAbstractButton* button);
  void AddStretch(int stretch);
  // As if the user clicked the button with that id, callback included.
  void ClickButton(int id);
  // Checks the button with that id without calling back.
  void CheckButton(int id);

 private:
  FENNIMOR_NO_EXPORT void OnClicked(QAbstractButton* button);
  FENNIMOR_NO_EXPORT QAbstractButton* FindButton(int id) const;
  FENNIMOR_NO_EXPORT void TrimChecked();
  FENNIMOR_NO_EXPORT int CheckedSum() const;

  unsigned int m_maxChecked;
  bool m_clickAgainUnchecks;
  boost::function<void(int, bool)> m_callback;
  QBoxLayout* m_layout;
  std::map<QAbstractButton*, int> m_ids;
  QList<QAbstractButton*> m_checked;
};

// A page of a TabView reports the flag it is found by.
struct IFlagable {
  virtual int GetFlag() = 0;
};

// Stacked widget whose pages are found by their IFlagable flag.
class FENNIMOR_EXPORT TabView : public QStackedWidget {
 public:
  FENNIMOR_NO_EXPORT TabView();

  // A widget that is not IFlagable has no flag to be found by and is not added.
  FENNIMOR_NO_EXPORT void AddToggleView(QWidget* page);
  FENNIMOR_NO_EXPORT void OnToggle(int flag);

 private:
  std::map<int, QWidget*> m_pages;
};
