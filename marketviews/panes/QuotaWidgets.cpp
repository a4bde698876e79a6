/*
 * Provides the one-line legends above the charts and the pane that joins such a legend to an
 * indicator plot. A plot builds a QuotaLegend and hands it over by callback; SetLegend puts it
 * into a reusable set of labels, and FitTexts then chooses the roomiest layout that fits the
 * width. The fitting runs again when the line is resized or its font changes. The subclasses
 * create the layouts and the button bar, while the base class does all the text work.
 */
#include "marketviews/panes/QuotaWidgets.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "marketviews/Format.h"
#include "marketviews/charts/CustomLayer.h"
#include "widgets/controls/TabBar.h"

namespace {

// LegendText paints with its palette's foreground colour, so changing this role is enough to
// recolour a text.
void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

// A legend text: a 100 px column while the line has room for the columns,
// else just its text (and a gap); cut with an ellipsis only when the line has
// no room even for that, so texts never run over each other or the buttons.
class LegendText : public QLabel {
 public:
  explicit LegendText(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  QSize sizeHint() const override {
    const QSize hint = QLabel::sizeHint();
    return {Width(hint.width(), compact_), hint.height()};
  }
  // Only the ellipsis is demanded as a minimum, so the layout may squeeze a text. QLabel's own
  // minimum would hold the whole line at the full text width.
  QSize minimumSizeHint() const override {
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
  }
  // The width it asks for with `font`, in a column or compact.
  int WidthWith(const QFont& font, bool compact) const {
    // Measures with a font that is not set on the label, which lets FitTexts try several sizes
    // without causing a new layout for each. Text metrics know nothing of the margins, so these
    // are added by hand.
    const QMargins m = contentsMargins();
    return Width(QFontMetrics(font).horizontalAdvance(text()) + m.left() + m.right(), compact);
  }
  void SetCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    // The size hint depends on compact_, and the layout does not ask for it again unless told.
    updateGeometry();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QRect r = contentsRect();
    // Only the painted string is shortened. The text() value stays whole, so later measurements
    // still use its full width.
    painter.drawText(r, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
  }

 private:
  // A 60 px text asks for 100 px in a column and 66 px when compact; a 120 px text asks for 126 px
  // either way.
  static int Width(int text, bool compact) { return compact ? text + kGap : std::max(kColumn, text + kGap); }

  static constexpr int kColumn = 100;
  static constexpr int kGap = 6;  // between a text and the next
  bool compact_ = false;
};

QPushButton* AddButton(TabBar* bar, int id, const char* name, int size) {
  auto* button = new QPushButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(size, size);
  bar->AddToggleButton(id, button);
  return button;
}

}  // namespace

// No layout is made here. A subclass must set legend_layout_ in its constructor, because SetLegend
// uses it without a test.
LegendLine::LegendLine(const BarButtonCallback& callback, QWidget* parent)
    : QWidget(parent), callback_(callback) {}

QString LegendLine::ItemText(const QuotaLegendItem& item, std::uint64_t divisor) {
  if (!item.has_value) return QStringLiteral("%1:").arg(item.name);
  // A legend that never set its divisor shows the values as they are.
  const double d = divisor == 0 ? 1.0 : static_cast<double>(divisor);
  const double v = stock::Round(item.value / d, 2);
  // Values that round to nothing are replaced by a plain 0.0, so a tiny negative one does not
  // appear as -0.
  const double shown = std::fabs(v) > 0.001 ? stock::Round(v, 2) : 0.0;
  return QStringLiteral("%1: %2").arg(item.name).arg(shown);
}

// The labels form a pool that grows to the longest legend seen and never shrinks; surplus ones are
// hidden for reuse. The title is created before any value label, which puts it first in the
// layout.
void LegendLine::SetLegend(const QuotaLegend& legend) {
  legend_ = legend;
  if (!title_) {
    title_ = new LegendText(this);
    SetTextColour(title_, QColor(204, 204, 204));
    legend_layout_->addWidget(title_);
  }
  title_->setText(legend.title);
  const int count = static_cast<int>(legend.items.size());
  while (labels_.size() < count) {
    auto* label = new LegendText(this);
    legend_layout_->addWidget(label);
    labels_.append(label);
  }
  int j = 0;
  for (const QuotaLegendItem& item : legend.items) {
    QLabel* label = labels_[j++];
    label->setText(ItemText(item, legend.divisor));
    label->show();
    SetTextColour(label, item.color);
  }
  for (; j < labels_.size(); ++j) labels_[j]->hide();
  // Has to follow the show and hide calls above, since only labels that are not hidden are
  // measured.
  FitTexts();
}

// Tries the steps in order and takes the first that fits. With no spacing, a 40 px title, three 60
// px values and 300 px of room, columns need 400 and fail, while compact texts need 46 + 3 * 66 =
// 244 and fit. With 210 px the title is dropped as well, leaving 198.
void LegendLine::FitTexts() {
  if (!title_ || !layout() || !legend_layout_) return;
  QList<LegendText*> items;
  for (QLabel* label : labels_)
    if (!label->isHidden()) items.append(static_cast<LegendText*>(label));
  const QMargins outer = layout()->contentsMargins();
  const QMargins inner = legend_layout_->contentsMargins();
  int room = width() - outer.left() - outer.right() - inner.left() - inner.right();
  // The hint is used because the bar may not have been laid out yet.
  if (tab_bar_) room -= tab_bar_->sizeHint().width() + std::max(0, layout()->spacing());
  const int spacing = std::max(0, legend_layout_->spacing());
  // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() returns
  // -1.
  const int base = QFontInfo(font()).pixelSize();
  // The line is for the values: the columns give way first, then the
  // title, then the type, by up to 3 px.
  struct Step {
    int smaller;
    bool title, compact;
  };
  static constexpr Step kSteps[] = {{0, true, false}, {0, true, true},  {0, false, true},
                                    {1, false, true}, {2, false, true}, {3, false, true}};
  // If no step fits, the tightest one stands and the labels cut their texts with an ellipsis.
  Step chosen = kSteps[std::size(kSteps) - 1];
  for (const Step& step : kSteps) {
    QFont type = font();
    type.setPixelSize(std::max(1, base - step.smaller));
    int need = 0, count = 0;
    auto add = [&](const LegendText* text) {
      need += text->WidthWith(type, step.compact);
      ++count;
    };
    if (step.title && title_wanted_) add(static_cast<LegendText*>(title_));
    for (const LegendText* text : items) add(text);
    need += spacing * std::max(0, count - 1);
    if (need <= room) {
      chosen = step;
      break;
    }
  }
  // Only the size is set, so the texts keep following the line's font.
  QFont type;
  // With no reduction the font stays blank, and setting it also undoes a smaller size left by an
  // earlier, narrower fit.
  if (chosen.smaller > 0) type.setPixelSize(std::max(1, base - chosen.smaller));
  QList<QLabel*> all = labels_;
  all.prepend(title_);
  for (QLabel* label : all) {
    label->setFont(type);
    static_cast<LegendText*>(label)->SetCompact(chosen.compact);
  }
  title_->setVisible(title_wanted_ && chosen.title);
}

void LegendLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitTexts();
}

void LegendLine::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Setting the labels' fonts sends the change event to them and not to this widget, so FitTexts
  // does not call itself again.
  if (event->type() == QEvent::FontChange) FitTexts();
}

KKBarWidget::KKBarWidget(const BarButtonCallback& callback, QWidget* parent) : LegendLine(callback, parent) {
  setObjectName(QStringLiteral("KKBarWidget_thisWidget"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 0, 12, 0);
  legend_layout_ = new QHBoxLayout;
  legend_layout_->setSpacing(0);
  legend_layout_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(legend_layout_);
  // The stretch takes the spare width, which keeps the buttons at the right edge.
  layout->addStretch(1);
  tab_bar_ = new TabBar(callback_, this, 2147483647u, false, QBoxLayout::LeftToRight);
  tab_bar_->setObjectName(QStringLiteral("KKBarWidget_tabBar"));
  tab_bar_->setFixedHeight(24);
  tab_bar_->layout()->setSpacing(6);
  AddButton(tab_bar_, 1, "KKBarWidget_button_plus", 14);
  AddButton(tab_bar_, 2, "KKBarWidget_button_minus", 14);
  AddButton(tab_bar_, 4, "KKBarWidget_button_refresh", 14);
  layout->addWidget(tab_bar_);
}

void KKBarWidget::SetLegendVisible(bool visible) {
  // Remembered because FitTexts decides the title's visibility on every later legend or resize.
  title_wanted_ = visible;
  if (title_) title_->setVisible(visible);
  for (QLabel* label : labels_) label->setVisible(visible);
  FitTexts();
}

// The inner layout keeps the style's default margins and spacing here, which is why FitTexts reads
// them from the layout and does not assume zero.
QuotaBarWidget::QuotaBarWidget(const BarButtonCallback& callback, QWidget* parent) : LegendLine(callback, parent) {
  setObjectName(QStringLiteral("kqbar"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 0, 12, 0);
  legend_layout_ = new QHBoxLayout;
  layout->addLayout(legend_layout_);
  layout->addStretch(1);
  tab_bar_ = new TabBar(callback_, this, 2147483647u, false, QBoxLayout::LeftToRight);
  AddButton(tab_bar_, 1, "quota_close", 10);
  layout->addWidget(tab_bar_);
  setFixedHeight(18);
}

// The controller and margin group are borrowed and passed on to the plot. The legend travels from
// the plot to the bar, and the bar's close click travels back through OnBarClicked.
KQuotaWidget::KQuotaWidget(const boost::function<void(int)>& close_callback, stock::IKLineController* controller,
                           QWidget* parent, QCPMarginGroup* margin_group)
    : QWidget(parent), controller_(controller), margin_group_(margin_group), close_callback_(close_callback) {
  setMinimumHeight(60);
  setMaximumHeight(220);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  bar_ = new QuotaBarWidget([this](int id, bool checked) { OnBarClicked(id, checked); }, this);
  layout->addWidget(bar_);
  QPointer<QuotaBarWidget> bar = bar_;  // children go in creation order: the bar first
  plot_ = new KQuotaPlot([bar](const QuotaLegend& legend) { if (bar) bar->SetLegend(legend); }, controller_, this,
                         margin_group_);
  plot_->ShowLayerItems(kItemCrossLine);
  plot_->ShowLayerItems(kItemKCrossLineLabel);
  layout->addWidget(plot_);
  setObjectName(QStringLiteral("quota_widget"));
}

void KQuotaWidget::SetQuota(int flag) {
  // Kept here as well because the close callback reports which indicator was closed.
  flag_ = flag;
  if (plot_) plot_->SetQuota(flag);
}

void KQuotaWidget::SetTickLabelsVisible(bool visible) {
  if (plot_) plot_->SetTickLabelsVisible(visible);
}

void KQuotaWidget::OnBarClicked(int id, bool) {
  // The pane does not hide or delete itself; that is left to whoever supplied the callback.
  if (id == 1 && close_callback_) close_callback_(flag_);
}
