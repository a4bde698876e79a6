/*
 * Draws one article entry with a tag, text, a time and, for kind 2, a picture, and reports clicks
 * through signals. The constructor lays out only the empty background; SetCollectionData then
 * builds either the normal body or the deleted notice and fills it. It adds new widgets on each
 * call, so an entry is meant to be filled once. Pictures arrive later in two steps, first the
 * cached file and then its image, each checked against the last one asked for. Highlighting is a
 * property on the background widget that the style sheet selects on.
 */
#include "CPersonalCollection.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "PersonalTime.h"
#include "base/TaskManager.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageProcessCache.h"
#include "qtservices/ImageUtils.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/ElidedLabel.h"
#include "PersonalShared.h"

namespace {

// The two property rules weigh the same, so the later one wins: a pressed combination entry takes
// the click rule's background and top border but keeps the 4px left border, which the click rule
// does not set. Swapped, the pressed state would not show there.
const char kOwnStyle[] =
    "QWidget#WidgetCollectionBack{background-color:#23272d;border-top: 1px solid #1c1e22;}"
    "QWidget#WidgetCollectionBack[Combination ='true']{border-left: 4px solid #1c1e22;border-top: 0px solid "
    "#141617;background-color:#23272d;}"
    "QWidget#WidgetCollectionBack[BackgroundState='click']{background-color:#141617;border-top: 1px solid #1c1e22;}"
    "QLabel#LabelTitle{padding:-2px;color:#ffffff;text-align:left;font-weight:bold;font-size:14px;}"
    "QLabel#LabelContext{color:#cccccc;text-align:left;font-size:12px;}"
    "QLabel#LabelShowTxt,QLabel#LabelTime{color:#818181;text-align:left;font-size:10px;}";

QString Style() { return QString(kOwnStyle) + personal::DeleteButtonStyle(); }


QString TagPicture(int kind) {
  if (kind == -1) return ":/PersonalCenter/Resources/PersonalCenter/TelegraphIco.png";
  if (kind == 2) return ":/PersonalCenter/Resources/PersonalCenter/DepthIco.png";
  return ":/PersonalCenter/Resources/PersonalCenter/ReferenceIco.png";
}

// The sizes passed in, 14 and 12, repeat the font sizes of LabelTitle and LabelContext in the
// style sheet. Change them together, or the fixed heights no longer fit the text.
int LineHeight(int pixelSize) {
  QFont font(QStringLiteral("微软雅黑"));
  font.setPixelSize(pixelSize);
  return QFontMetrics(font).height();
}

}  // namespace

CPersonalCollection::CPersonalCollection(const shell::Services& services, int kind, bool combination)
    : m_services(services), m_kind(kind), m_combination(combination) {
  setObjectName("CPersonalCollection");
  setStyleSheet(Style());
  InitializeUI();
}

CPersonalCollection::~CPersonalCollection() = default;

void CPersonalCollection::InitializeUI() {
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  m_back = new QWidget;
  m_back->setObjectName("WidgetCollectionBack");
  m_back->setAttribute(Qt::WA_StyledBackground);
  box->addWidget(m_back);
  if (m_combination) {
    m_back->setProperty("Combination", "true");
    RefreshStyle();
  }
  m_backLayout = new QVBoxLayout(m_back);
  if (m_combination) {
    m_backLayout->setContentsMargins(10, 0, 0, 0);
  } else {
    m_backLayout->setContentsMargins(14, 14, 8, 5);
  }
  m_backLayout->setSpacing(0);
}

// The members are set first because InitializeDeletedUI compares the owner with the current user
// and mousePressEvent reads m_deleted. The labels are null until InitializeNormalUI has run, so
// nothing can be filled before it.
void CPersonalCollection::SetCollectionData(unsigned long ownerUid, const CollectionItem& item) {
  m_ownerUid = static_cast<uint32_t>(ownerUid);
  m_deleted = item.is_del;
  m_articleId = static_cast<int>(item.articleid);
  m_time = item.time;
  if (m_deleted) {
    InitializeDeletedUI();
    return;
  }
  InitializeNormalUI();
  if (!item.showurl.empty()) m_url = QString::fromStdWString(item.showurl);
  // Kind 2 shows the title in its own label and the brief here. Other kinds have no title label,
  // so the title itself goes here.
  m_context->SetContentText(QString::fromStdWString(m_kind == 2 ? item.brief : item.title));
  m_timeLabel->setText(personal::DisplayTime(item.time));
  if (m_title) m_title->SetContentText(QString::fromStdWString(item.title));
  if (!item.img.empty() && m_picture) {
    m_textColumn->setContentsMargins(0, 0, 12, 0);
    const QString url = QString::fromStdWString(item.img);
    m_image = url;
    // The entry may show another collection by then.
    auto done = lumisk::OnGui(this, [this, url](bool ok, const QString& path) {
      if (url == m_image) UpdatePicture(ok, path);
    });
    // Both captures are copies, since the task may run after this function has returned.
    base::TaskManagerInstance().AddTask([done, url] {
      ImageProcessCache::Instance()->AsynImageCache(url, 90, 60, done);
    });
  } else if (m_picture) {
    // With no address to load, the placeholder would stay for good; the label is hidden and the
    // text takes over its width.
    m_picture->hide();
    m_textColumn->setContentsMargins(0, 0, 0, 0);
  }
}

void CPersonalCollection::InitializeNormalUI() {
  m_contentRow = new QHBoxLayout;
  m_contentRow->setContentsMargins(0, 0, 8, 3);
  m_contentRow->setSpacing(0);
  m_textColumn = new QVBoxLayout;
  m_textColumn->setContentsMargins(0, 0, 0, 0);
  m_textColumn->setSpacing(0);
  // m_title and m_picture are created for kind 2 alone, which is why SetCollectionData tests them
  // for null.
  if (m_kind == 2) {
    m_title = new ElidedLabel;
    m_title->setObjectName("LabelTitle");
    m_title->SetLineNum(1);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setMinimumSize(16777215, LineHeight(14));
    m_title->setMaximumSize(16777215, LineHeight(14));
    m_textColumn->addWidget(m_title);
    m_textColumn->addSpacing(4);
  }
  m_context = new ElidedLabel;
  m_context->setObjectName("LabelContext");
  m_context->setWordWrap(true);
  m_context->SetLineNum(2);
  m_context->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Equal minimum and maximum heights pin the box at two lines, so a short text takes as much
  // height as a long one.
  m_context->setMinimumSize(16777215, 2 * LineHeight(12));
  m_context->setMaximumSize(16777215, 2 * LineHeight(12));
  m_textColumn->addWidget(m_context);
  m_contentRow->addLayout(m_textColumn);
  if (m_kind == 2) {
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setSpacing(0);
    m_picture = new QLabel;
    m_picture->setObjectName("LabelPic");
    m_picture->setFixedSize(90, 60);
    m_picture->setPixmap(QPixmap(":/PersonalCenter/Resources/PersonalCenter/DethDefault.png"));
    pictureColumn->addWidget(m_picture);
    pictureColumn->addStretch(1);
    m_contentRow->addLayout(pictureColumn);
  }
  m_backLayout->addLayout(m_contentRow);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(0, 0, 0, 0);
  m_tag = new QLabel;
  m_tag->setObjectName("LabelTag");
  m_tag->setFixedSize(34, 15);
  m_tag->setPixmap(QPixmap(TagPicture(m_kind)));
  footer->addWidget(m_tag);
  footer->addSpacing(10);
  // In combination mode the time comes from the article itself, not from the act of collecting it,
  // so the words in front of it are left out.
  if (!m_combination) {
    auto* collected = new QLabel(QStringLiteral("收藏于"));
    collected->setObjectName("LabelShowTxt");
    footer->addWidget(collected);
    footer->addSpacing(6);
  }
  m_timeLabel = new QLabel;
  m_timeLabel->setObjectName("LabelTime");
  footer->addWidget(m_timeLabel);
  footer->addStretch(1);
  m_backLayout->addLayout(footer);
  m_backLayout->addStretch(1);
}

void CPersonalCollection::InitializeDeletedUI() {
  if (m_combination) {
    m_backLayout->setContentsMargins(10, 0, 0, 0);
  } else {
    // Replaces the margins from InitializeUI: the bottom one grows from 5 to 14 to equal the top.
    m_backLayout->setContentsMargins(14, 14, 8, 14);
  }
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* notice = new QLabel(QStringLiteral("抱歉，此文章已被删除。"));
  notice->setObjectName("LabelDelShow");
  row->addWidget(notice);
  row->addStretch(1);
  if (m_services.uid() == m_ownerUid) {
    auto* remove = personal::NewDeleteButton();
    connect(remove, &QPushButton::clicked, this, &CPersonalCollection::DeleteCollectionSlots);
    row->addWidget(remove);
  }
  m_backLayout->addLayout(row);
  m_backLayout->addStretch(1);
}

// Qt does not match property selectors again when a dynamic property changes; setting the sheet
// anew makes it do so. Callers therefore change the property first.
void CPersonalCollection::RefreshStyle() { setStyleSheet(Style()); }

void CPersonalCollection::SetClickBackground() {
  m_back->setProperty("BackgroundState", "click");
  RefreshStyle();
}

void CPersonalCollection::ResetBackground() {
  m_back->setProperty("BackgroundState", "");
  RefreshStyle();
}

// A deleted entry can still be selected, but it gives out no address to open.
void CPersonalCollection::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!m_deleted) emit Clicked(m_url);
  emit ChangeBackground(this);
}

// Takes the cached file's path and asks for its image at the label's size. The path is stored
// before the request so that an answer for an earlier file can be told apart and dropped.
void CPersonalCollection::UpdatePicture(bool ok, const QString& path) {
  if (!ok || !m_picture) return;
  m_picturePath = path;
  // As the cache processed it, or decoded off the GUI thread; the
  // placeholder stays until then.
  ImageProcessCache::Instance()->PictureLater(path, m_picture->size(), this, [this, path](const QImage& image) {
    if (path == m_picturePath && m_picture && !image.isNull()) m_picture->setPixmap(QPixmap::fromImage(image));
  });
}

void CPersonalCollection::DeleteCollectionSlots(bool) {
  IUserCollection* collections = m_services.collections();
  if (!collections) return;
  collections->Remove(static_cast<unsigned long>(m_articleId),
                      lumisk::OnGui(this, [this](AccessError error) { DeleteCollectionCallback(error); }));
}

// The entry is hidden rather than destroyed: CPersonalScrollarea still holds the pointer and may
// use the time of its last entry to ask for the next page.
void CPersonalCollection::DeleteCollectionCallback(const AccessError& error) {
  if (error.code == 0) {
    hide();
    return;
  }
  personal::ShowRemovalFailed(this);
}
