#pragma once
// The page interfaces through which a tool bar shows its pages and builds
// them lazily.  The overview tiles implement them.

// A page that a tool bar button shows.
class BarWidgetCallback {
 public:
  virtual ~BarWidgetCallback() = default;
  // The page's button was checked (true) or unchecked (false).
  virtual void OnBarShow(bool shown) = 0;
  // Builds the page's contents; may be called again on later checks.
  virtual void Construct() {}
};

// A page that may be built on its first showing instead of at registration.
class DelayConstruct : public BarWidgetCallback {
 public:
  virtual bool IsDelay() = 0;
};

// A delayed page whose builder runs once, on the first Construct.
class ConstructBase : public DelayConstruct {
 public:
  void Construct() override {
    if (m_bConstructed) return;
    m_bConstructed = true;  // before the builder, so a builder that leads back here builds once
    DoConstruct();
  }
  bool IsDelay() override { return true; }
  bool IsConstructed() { return IsDelay() ? m_bConstructed : true; }

 protected:
  virtual void DoConstruct() = 0;

 private:
  bool m_bConstructed = false;
};
