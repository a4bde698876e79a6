#pragma once
// One depth article's text block (picture, title, summary, read count and
// time) and the block of its related articles.
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include <functional>

#include "newscenter/DepthTypes.h"
#include "widgets/framework/ShellServices.h"

class ElidedLabel;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class DepthNormaItem;

namespace depth {
// Property selectors only take effect when the style sees the widget again.
void Repolish(QWidget* widget);
}  // namespace depth

// "0", the number up to 999999, then "<count/10000>w+", "9999w+" from 10^8.
QString FormatReadNum(unsigned int count);
// China time; "yyyy-MM-dd  hh:mm" for an earlier year, else "MM-dd  hh:mm".
QString FormatTime(QDateTime time);

class DepthNormalText : public QWidget {
  Q_OBJECT

 public:
  DepthNormalText(const shell::Services& services, QWidget* parent);
  ~DepthNormalText() override;

  void SetData(DepthArticleItem article);
  // The article's address; empty before any article was set.
  QString GetUrl();
  uint64_t GetSortScore() const { return m_sortScore; }
  void SetReadNumText(const QString& text);
  void SetReadTimeText(const QString& text);
  // Dims title and summary for an article the user has read.
  void SetReadState();
  void SetPicture(bool ok, const QString& path);
  void SetLayoutMode(int mode);

  QLabel* Picture() const { return m_picture; }
  ElidedLabel* Title() const { return m_title; }
  ElidedLabel* Summary() const { return m_summary; }
  QLabel* ReadNum() const { return m_readNum; }
  QLabel* ReadTime() const { return m_readTime; }
  int LayoutMode() const { return m_layoutMode; }

 private:
  std::function<unsigned int()> m_uid;
  QLabel* m_picture = nullptr;
  QString m_image;        // the picture's address asked for last
  QString m_picturePath;  // the file whose picture the entry waits for
  ElidedLabel* m_title = nullptr;
  QLabel* m_readNum = nullptr;
  QLabel* m_readTime = nullptr;
  ElidedLabel* m_summary = nullptr;
  QHBoxLayout* m_row = nullptr;
  QVBoxLayout* m_column = nullptr;
  QWidget* m_titleBlock = nullptr;
  uint64_t m_sortScore = 0;
  bool m_firstBuild = true;
  int m_layoutMode = 0;
};

class DepthNormalRelevant : public QWidget {
  Q_OBJECT

 public:
  explicit DepthNormalRelevant(QWidget* parent);

  void SetData(std::vector<DepthArticleRec> records);
  void Clear();
  // Both lines back to normal; no longer selected.
  void Reset();
  bool IsSelected() const { return m_selected; }

  QLabel* Tag() const { return m_tag; }
  ElidedLabel* FirstLine() const { return m_first; }
  ElidedLabel* SecondLine() const { return m_second; }

 signals:
  void Clicked(QString url);
  void ItemClicked(DepthNormalRelevant* relevant = nullptr, DepthNormaItem* down = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ElidedLabel* MakeLine(const QString& name);
  void Restyle();

  QHBoxLayout* m_outer = nullptr;
  QHBoxLayout* m_lines = nullptr;
  QWidget* m_content = nullptr;
  QLabel* m_tag = nullptr;
  ElidedLabel* m_first = nullptr;
  ElidedLabel* m_second = nullptr;
  int m_shown = 0;
  bool m_selected = false;
};
