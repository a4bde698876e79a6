/*
 * Edits a widget's style sheet as a set of name and value pairs. The constructor reads the pairs
 * from the parent widget's sheet, setProperty changes them, and refresh writes them back as a
 * single rule. The sheet is read only once, so a change made to the widget directly afterwards is
 * lost at the next refresh.
 */
#include "widgets/framework/StyleSheetSetting.h"

#include <QDebug>
#include <QWidget>

StyleSheetSetting::StyleSheetSetting(QWidget* parent) : QObject(parent) { parseStyleSheet(); }

StyleSheetSetting::~StyleSheetSetting() = default;

QWidget* StyleSheetSetting::widget() const { return qobject_cast<QWidget*>(parent()); }

void StyleSheetSetting::parseStyleSheet() {
  QWidget* owner = widget();
  if (!owner) {
    qDebug() << "no parent";
    return;
  }
  const QString sheet = owner->styleSheet();
  if (sheet.isNull()) {
    qDebug() << "no style : ";
    return;
  }
  // One rule block, as toString writes it: the pairs after the first "{";
  // names and values keep their spaces, a last pair without ";" is dropped.
  int pos = sheet.indexOf(QLatin1Char('{')) + 1;
  // From "QLabel{color:red;border:none}" this stores color with red, then finds no semicolon after
  // border and stops. A value runs to the semicolon, so colons inside it, as in url(:/a.png),
  // survive. A sheet without a brace is read from its start.
  for (;;) {
    const int colon = sheet.indexOf(QLatin1Char(':'), pos);
    if (colon < 0) break;
    const QString name = sheet.mid(pos, colon - pos);
    const int semicolon = sheet.indexOf(QLatin1Char(';'), colon + 1);
    if (semicolon < 0) break;
    const QString value = sheet.mid(colon + 1, semicolon - colon - 1);
    pos = semicolon + 1;
    m_properties.insert(name, value);
    qDebug() << "name:" << name;
    qDebug() << "value:" << value;
  }
}

// With apply false only the stored pairs change, so several calls can be chained and the widget
// restyled once, by the last call or by refresh.
StyleSheetSetting& StyleSheetSetting::setProperty(const QString& name, const QString& value, bool apply) {
  m_properties.insert(name, value);
  if (apply) refresh();
  qDebug() << toString();
  return *this;
}

StyleSheetSetting& StyleSheetSetting::setProperty(const char* name, const char* value, bool apply) {
  return setProperty(QString::fromUtf8(name), QString::fromUtf8(value), apply);
}

StyleSheetSetting& StyleSheetSetting::setProperty(const QString& name, const char* value, bool apply) {
  return setProperty(name, QString::fromUtf8(value), apply);
}

StyleSheetSetting& StyleSheetSetting::setProperty(const char* name, const QString& value, bool apply) {
  return setProperty(QString::fromUtf8(name), value, apply);
}

void StyleSheetSetting::refresh() {
  if (QWidget* owner = widget()) owner->setStyleSheet(toString());
}

QString StyleSheetSetting::toString() {
  QWidget* owner = widget();
  // Without its widget the editor has no selector to write.
  if (!owner) return QString();
  // A QLabel named title with color set to red gives "QLabel#title{color:red;}". Without an object
  // name the rule also matches children of that class, since a widget's sheet reaches its
  // descendants.
  QString text = QString::fromLatin1(owner->metaObject()->className());
  if (!owner->objectName().isEmpty()) text += QLatin1Char('#') + owner->objectName();
  text += QLatin1Char('{');
  for (auto it = m_properties.cbegin(); it != m_properties.cend(); ++it) {
    text += it.key() + QLatin1Char(':') + it.value() + QLatin1Char(';');
  }
  text += QLatin1Char('}');
  return text;
}
