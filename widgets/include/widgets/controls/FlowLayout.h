/*
 * Plugs a wrapping arrangement into Qt's layout system: the QLayout overrides work on one item
 * list, and the height depends on the width offered.
 */
#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

#include "widgets/Export.h"

// Places items left to right and wraps at the right edge; its height
// follows its width.  A negative spacing stands for the style's spacing.
class FENNIMOR_EXPORT FlowLayout : public QLayout {
 public:
  FENNIMOR_NO_EXPORT explicit FlowLayout(QWidget* parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
  FENNIMOR_NO_EXPORT explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int horizontalSpacing() const;
  int verticalSpacing() const;
  FENNIMOR_NO_EXPORT Qt::Orientations expandingDirections() const override;
  FENNIMOR_NO_EXPORT bool hasHeightForWidth() const override;
  FENNIMOR_NO_EXPORT int heightForWidth(int width) const override;
  int count() const override;
  FENNIMOR_NO_EXPORT QLayoutItem* itemAt(int index) const override;
  FENNIMOR_NO_EXPORT QSize minimumSize() const override;
  FENNIMOR_NO_EXPORT void setGeometry(const QRect& rect) override;
  FENNIMOR_NO_EXPORT QSize sizeHint() const override;
  // By QLayout's contract the caller owns the returned item and later items move down one, so a
  // layout is emptied by taking index 0 until null.
  QLayoutItem* takeAt(int index) override;

 private:
  // Const, so heightForWidth can call it as well as setGeometry.
  FENNIMOR_NO_EXPORT int doLayout(const QRect& rect, bool testOnly) const;
  FENNIMOR_NO_EXPORT int smartSpacing(QStyle::PixelMetric metric) const;

  // QLayoutItem is not a QObject, so parent-child deletion alone does not cover these pointers.
  QList<QLayoutItem*> m_items;
  int m_hSpace;
  int m_vSpace;
};
