/*
 * Shows a field that opens a two-level menu of categories and their options. AddTexts builds the
 * menu and the lookup tables by id; SetLineText, on a menu click, and SetCurrentIDs, from code,
 * store the chosen ids and write the caption. A category without options becomes a menu entry
 * itself.
 */
#include "widgets/controls/CCustomMenuCombox.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "CustomMenu.h"
#include "widgets/framework/FennimorUtil.h"

namespace {
QString Text(const std::wstring& text) { return QString::fromStdWString(text); }
}  // namespace

CCustomMenuCombox::CCustomMenuCombox(QWidget* parent) : QWidget(parent) {
  m_back = new QWidget(this);
  m_back->setObjectName("MenuComboxWidgetBack");
  // The frame of the field: a style sheet's border and background show on
  // a plain widget only with this.
  m_back->setAttribute(Qt::WA_StyledBackground);
  m_lineEdit = new QLineEdit(m_back);
  m_lineEdit->setObjectName("MenuComboxLineEdit");
  // The field takes no keyboard focus; a left press on it is caught by eventFilter and opens the
  // menu.
  m_lineEdit->setFocusPolicy(Qt::NoFocus);
  m_menuButton = new QPushButton(m_back);
  m_menuButton->setObjectName("MenuComboxButtonMenu");
  m_menuButton->setFixedSize(12, 12);
  m_menu = new CComboxMenu(this);
  m_menu->setObjectName("MenuComboxCustomMenu");
  m_menu->setContentsMargins(0, 0, 0, 0);

  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setMargin(0);
  outer->setSpacing(0);
  outer->addWidget(m_back);
  QHBoxLayout* inner = new QHBoxLayout(m_back);
  inner->setMargin(0);
  inner->setSpacing(0);
  inner->addWidget(m_lineEdit);
  inner->addWidget(m_menuButton);
  inner->addSpacing(3);

  // Closing the widget deletes it, so it has to be created with new and not be used after close().
  setAttribute(Qt::WA_DeleteOnClose);
  connect(m_menuButton, &QPushButton::clicked, this, &CCustomMenuCombox::ShowMenu);
  m_lineEdit->installEventFilter(this);
}

CCustomMenuCombox::~CCustomMenuCombox() { m_menu->deleteLater(); }

void CCustomMenuCombox::SetCustomHight(int height) {
  m_lineEdit->setFixedHeight(height);
  m_menuButton->setFixedHeight(height);
}

// Sets the edit alone; the button adds 12 and the spacing 3, so a width of 100 makes the field
// 115.
void CCustomMenuCombox::SetCustomWidth(int width) { m_lineEdit->setFixedWidth(width); }

// Changes the text and leaves both stored ids as they were.
void CCustomMenuCombox::SetCurrentText(const QString& text) { m_lineEdit->setText(text); }

QString CCustomMenuCombox::GetCurrentText() { return m_lineEdit->text(); }

int CCustomMenuCombox::GetParentCurrentID() { return m_categoryId; }

int CCustomMenuCombox::GetChildeCurrentID() { return m_optionId; }

void CCustomMenuCombox::SetCurrentIDs(const QString& optionId) {
  m_optionId = optionId.toInt();
  const AuthIdentityInfo option = m_options[m_optionId];
  m_categoryId = Text(option.pid).toInt();
  const QString text = Shown(m_optionId, Text(option.identity));
  // An unknown id has neither category nor option name, which leaves a bare comma; the old text
  // then stays, though the stored ids have changed.
  if (text != ",") m_lineEdit->setText(text);
}

// Reads m_categoryId, so callers set that first. Option "B" of category "A" gives "A,B".
QString CCustomMenuCombox::Shown(int optionId, const QString& name) const {
  // A category chosen as a whole shows its own name only.
  if (m_wholeCategories.contains(optionId)) return name;
  return m_categoryNames.value(m_categoryId) + "," + name;
}

// True clears the error mark and false sets it. The style is reset because a property change alone
// does not restyle the widget.
void CCustomMenuCombox::SetErrorStyle(bool normal) {
  m_back->setProperty("WidgetState", normal ? QString("") : QString("error"));
  FennimorUtil::ResetStyleSheet(this);
}

void CCustomMenuCombox::AddTexts(const std::vector<AuthIdentityItem>& entries) {
  m_entries = entries;
  for (const AuthIdentityItem& entry : entries) {
    const int id = Text(entry.id).toInt();
    m_categoryNames.insert(id, Text(entry.identity));
    if (!entry.son.empty()) {
      AddChildMenu(id, Text(entry.identity), entry.son);
      continue;
    }
    // Nothing to choose inside: the category is itself the choice.
    AuthIdentityInfo whole;
    // Being its own parent makes both id getters return the same number for this choice.
    whole.id = entry.id;
    whole.pid = entry.id;
    whole.identity = entry.identity;
    m_wholeCategories.insert(id);
    AddOption(m_menu, whole);
  }
}

void CCustomMenuCombox::AddOption(CComboxMenu* menu, const AuthIdentityInfo& option) {
  CCustomAction* action = new CCustomAction(CCustomAction::PlainKind, menu);
  action->setObjectName("CCustomAction");
  action->setIconVisibleInMenu(false);
  action->setText(Text(option.identity));
  connect(action, &QAction::triggered, this, [this, action] { SetLineText(action); });
  action->SetInfo(Text(option.id), Text(option.pid), Text(option.identity));
  // The tables are keyed by the number alone, so an option id must be unique across all
  // categories; a repeated one replaces the earlier record.
  m_options.insert(Text(option.id).toInt(), option);
  menu->addAction(action);
}

// The category shown later comes from each option's pid, not from the submenu it sits in, so the
// two must agree.
void CCustomMenuCombox::AddChildMenu(int, const QString& name, const std::vector<AuthIdentityInfo>& options) {
  // addMenu does not take ownership of a submenu, hence the parent here.
  CComboxMenu* submenu = new CComboxMenu(this);
  submenu->setObjectName("MenuComboxSubCustomMenu");
  submenu->setTitle(name);
  for (const AuthIdentityInfo& option : options) AddOption(submenu, option);
  m_menu->addMenu(submenu);
}

bool CCustomMenuCombox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_lineEdit && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ShowMenu(false);
    // The press ends here and does not reach the edit.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CCustomMenuCombox::ShowMenu(bool) {
  if (m_entries.empty()) return;
  // Blocks until the menu closes; a choice reaches SetLineText before exec returns. The menu
  // overlaps the edit's lower edge by 2 pixels.
  m_menu->exec(m_lineEdit->mapToGlobal(QPoint(5, m_lineEdit->height() - 2)));
}

void CCustomMenuCombox::SetLineText(CCustomAction* option) {
  m_categoryId = option->GetParentId();
  m_optionId = option->GetId();
  m_lineEdit->setText(Shown(m_optionId, option->GetText()));
}
