#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "widgets/Export.h"

class QWidget;

// Keeps one widget's style sheet as a table of properties and writes it back
// as a single rule for the widget: Class#name{property:value;...}.
class FENNIMOR_EXPORT StyleSheetSetting : public QObject {
  Q_OBJECT

 public:
  // Becomes the widget's child and reads its style sheet once.
  explicit StyleSheetSetting(QWidget* parent);
  ~StyleSheetSetting() override;

  // Sets one property (replacing its value); with `apply` the widget gets
  // the new style sheet at once.  Returns the editor for chaining.
  FENNIMOR_NO_EXPORT StyleSheetSetting& setProperty(const QString& name, const QString& value, bool apply);
  StyleSheetSetting& setProperty(const char* name, const char* value, bool apply);
  FENNIMOR_NO_EXPORT StyleSheetSetting& setProperty(const QString& name, const char* value, bool apply);
  FENNIMOR_NO_EXPORT StyleSheetSetting& setProperty(const char* name, const QString& value, bool apply);
  FENNIMOR_NO_EXPORT void refresh();
  QString toString();

 private:
  FENNIMOR_NO_EXPORT void parseStyleSheet();
  FENNIMOR_NO_EXPORT QWidget* widget() const;

  QMap<QString, QString> m_properties;
};
