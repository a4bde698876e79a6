/*
 * Lets the user read one stock's announcements in a frame widget with a title bar around a content
 * widget that does the work. ShowAnnouncements takes the same code, hash id and list as the
 * content's SetContent; the hash id names the announcement to open. The content keeps its own copy
 * of the list, and the fields of the opened announcement beside it. Quotes come separately through
 * OnUpdate, possibly on another thread, and reach the labels through ApplyQuote on the GUI thread.
 */
#pragma once
// The announcement window: the announcements of one stock in a list, the
// opened one with its title and time, the stock's quote row (a press makes
// the stock current) and a link to the announcement's document.
#include <QString>
#include <QWidget>

#include <list>
#include <memory>
#include <string>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"
#include "newscenter/StockAnnouncement.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/SingleStockMarket.h"
#include "widgets/framework/WidgetResizeHandler.h"

class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QStringListModel;
class QVBoxLayout;
class QHBoxLayout;
class LabelLink;
class CStockAnnouncementDetailWidget;

// QWidget comes first among the bases because moc requires it; the second base makes the widget a
// receiver of quotes.
class CHARVELLA_EXPORT CStockAnouncementContentWidget : public QWidget, public IStockMarketItemObserver {
  Q_OBJECT

 public:
  CStockAnouncementContentWidget(CStockAnnouncementDetailWidget* window, const stock::InfoServices& services);
  // Must be defined where QStringListModel is a complete type, since the unique_ptr to it is
  // destroyed there.
  ~CStockAnouncementContentWidget() override;

  void SetContent(const std::wstring& code, const std::wstring& hashId,
                  const std::list<StockAnnouncementEntry>& announcements);
  // The quote subject's thread (or inside SetKey / Resume): posts the values.
  void OnUpdate(const StockMarketItem& quote) override;
  // The row is a position in the announcement list, not an id; after another SetContent the same
  // row may mean another announcement.
  void SelectAnnouncement(int row);
  void ClearSelection();

  QListView* ListView() const { return m_listView; }
  QLabel* DetailTitle() const { return m_detailTitle; }
  QLabel* DateLabel() const { return m_dateLabel; }
  QWidget* StockInfoRow() const { return m_stockInfo; }
  // This and the next two getters convert a LabelLink to a QLabel, which needs the full type and
  // so cannot be written inline here. CheckLink returns the pointer unconverted and can be.
  QLabel* NameLabel() const;
  QLabel* PriceLabel() const;
  QLabel* RiseLabel() const;
  LabelLink* CheckLink() const { return m_checkLink; }
  std::wstring OpenedUrl() const { return m_url; }
  std::wstring OpenedHashId() const { return m_hashId; }

 public slots:
  void OnClickItem(const QModelIndex& index);
  void OnClickCheckFile();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The values come with their code because a quote posted before a change of stock can arrive
  // after it; the code tells it apart from one for m_code.
  void ApplyQuote(const std::wstring& code, const std::wstring& name, const QString& price, const QString& rise,
                  const QString& color);
  // Takes no arguments: the row is filled from the stored name, price, rise and colour, so it can
  // be redrawn without a new quote.
  void UpdateStockInfo();
  void ShowHeader();

  // Points back to the window that holds this widget; not owned.
  CStockAnnouncementDetailWidget* m_window = nullptr;
  stock::InfoServices m_services;
  ISingleStockMarket* m_quotes = nullptr;
  lumisk::GuiGuard m_gui;
  std::list<StockAnnouncementEntry> m_announcements;
  std::wstring m_code;
  // Belongs to the stock in m_nameCode, which can differ from m_code after a change of stock, so
  // compare the two before showing it.
  std::wstring m_name;
  // The code the stored name belongs to.
  std::wstring m_nameCode;
  QString m_price;
  QString m_rise;
  // This id and the title, date and address after it describe the opened announcement and have to
  // change together, or the link would lead to another document than the title names.
  std::wstring m_hashId;
  std::wstring m_title;
  std::wstring m_date;
  std::wstring m_url;
  QString m_riseColor;
  // Owned by this member, not through a Qt parent; it is destroyed before the QWidget base deletes
  // the child widgets.
  std::unique_ptr<QStringListModel> m_model;
  QListView* m_listView = nullptr;
  QWidget* m_detail = nullptr;
  QScrollArea* m_scrollArea = nullptr;
  QLabel* m_detailTitle = nullptr;
  QLabel* m_dateLabel = nullptr;
  QWidget* m_stockInfo = nullptr;
  LabelLink* m_nameLabel = nullptr;
  LabelLink* m_priceLabel = nullptr;
  LabelLink* m_riseLabel = nullptr;
  LabelLink* m_checkLink = nullptr;
};

class CHARVELLA_EXPORT CStockAnnouncementDetailWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CStockAnnouncementDetailWidget(QWidget* parent,
                                          const stock::InfoServices& services);
  ~CStockAnnouncementDetailWidget() override;

  void SetTitle(const QString& title);
  void ShowAnnouncements(const std::wstring& code, const std::wstring& hashId,
                         const std::list<StockAnnouncementEntry>& announcements);
  void SetTitleLabelText(const QString& text);

  QLabel* TitleLabel() const { return m_titleLabel; }
  CStockAnouncementContentWidget* Content() const { return m_content; }

 public slots:
  void CloseWidgetSlots();

 private:
  QString m_title;
  QVBoxLayout* m_layout = nullptr;
  QHBoxLayout* m_titleLayout = nullptr;
  QLabel* m_titleLabel = nullptr;
  QPushButton* m_closeButton = nullptr;
  CStockAnouncementContentWidget* m_content = nullptr;
  // Held by value, so it lives exactly as long as the window.
  WidgetResizeHandler m_resize;
};
