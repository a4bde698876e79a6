#pragma once
// The watch-list column of the watch-list page: one two-line row per stock,
// updated in place from the watch-list quotes and flashed when the price
// moves; rows reorder by dragging or through the context menu and leave
// after a confirmation.  A reorder writes the account's whole list, with the
// symbols that have no row in their places.
#include <QListWidget>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "marketviews/Export.h"
#include "widgets/framework/ShellServices.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/OptionalStockMarket.h"

class QLabel;
class QMenu;
class QTimer;

// One row: name and price above, code, change and change ratio below.
class CHARVELLA_EXPORT ListItem : public QWidget {
  Q_OBJECT

 public:
  explicit ListItem(QWidget* parent = nullptr);
  void SetData(const OptionalMarketItem& item);
  OptionalMarketItem GetData() const { return m_data; }
  void SetSelected(bool selected);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Repolish(QWidget* widget);

  QLabel* m_name = nullptr;
  QLabel* m_price = nullptr;
  QLabel* m_code = nullptr;
  QLabel* m_change = nullptr;
  QLabel* m_percent = nullptr;
  QTimer* m_flash = nullptr;
  OptionalMarketItem m_data;
};

class CHARVELLA_EXPORT StockList : public QListWidget, public IOptionalMarketObserver, public ICurrentStockObserver {
  Q_OBJECT

 public:
  explicit StockList(const shell::Services& services, QWidget* parent = nullptr);
  ~StockList() override;

  void OnUpdate(const OptionalMarketItems& items) override;
  void OnUpdate(const CurrentStockItem& item) override;
  // Applies a quote vector (GUI thread).
  void OnData(const OptionalMarketItems& items);

  QString Symbol(int row) const;
  int CurrentRow() const { return m_currentRow; }
  QMenu* Menu() const { return m_menu; }

 signals:
  void RowClicked(QString code);

 public slots:
  void DeleteSotck();

 private slots:
  void TopSotck();
  void BottomSotck();
  void UpSotck();
  void DownSotck();
  void CurrentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  const shell::Services m_services;
  class AccountList;

  ListItem* Row(int row) const;
  ListItem* AddRow(const OptionalMarketItem& item, int at = -1);
  void RemoveRow(int row);
  void RestoreCurrent();
  void MoveRow(int from, int to);
  void SaveOrder(const QString& moved);
  void DropRow(const QPoint& pos);
  void CreateInsertLine();
  void CreateDragImage();
  void EndDrag();
  void Follow(bool on);
  void CreateMenu();

  bool m_hasData = false;
  bool m_clickCompleted = true;
  // A right press whose release has not come: where the context menu comes
  // with the press (X11), that press is the click the menu belongs to.
  bool m_rightPress = false;
  bool m_buttonHeld = false;
  bool m_dragging = false;
  int m_currentRow = -1;
  QRect m_pressedRect;
  QString m_currentSymbol;
  QPoint m_pressPos;
  QPoint m_pressOffset;
  QMenu* m_menu = nullptr;
  // Floating windows of a drag: made on its first move, gone at the release.
  std::unique_ptr<QLabel> m_dragImage;
  std::unique_ptr<QLabel> m_insertLine;
  QListWidgetItem* m_pressed = nullptr;
  std::function<void(OptionalMarketItems)> m_post;
  std::unique_ptr<AccountList> m_account;
};
