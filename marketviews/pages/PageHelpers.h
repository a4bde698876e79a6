#pragma once
// Small pieces the two quote pages share.
#include <QObject>
#include <QWidget>

#include <functional>

#include "marketviews/BarWidgetCallback.h"

// Hands a tab's show and build notices to a widget's own operations; owned
// by that widget.
class BarCallbackAdapter : public QObject, public DelayConstruct {
 public:
  BarCallbackAdapter(QWidget* owner, bool delay, std::function<void()> construct, std::function<void(bool)> show)
      : QObject(owner), m_delay(delay), m_construct(std::move(construct)), m_show(std::move(show)) {}
  void OnBarShow(bool shown) override {
    if (m_show) m_show(shown);
  }
  void Construct() override {
    if (m_construct) m_construct();
  }
  bool IsDelay() override { return m_delay; }

 private:
  bool m_delay;
  std::function<void()> m_construct;
  std::function<void(bool)> m_show;
};
