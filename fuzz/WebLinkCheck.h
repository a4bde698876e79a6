#pragma once

// What a rich-text label makes of escaped outside text: Qt's own parser
// reads the markup, and nothing in it may be active but links to web
// addresses (no picture, table, list or frame; no other link).
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QUrl>
#include <cstdlib>

#include "widgets/framework/WebLinkText.h"

namespace fuzz {

// The parser measures text: it needs the application (offscreen).
inline void StartGuiApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  // The first document loads the fonts (seconds on a busy machine): here,
  // not in the first input's time.
  QTextDocument warm;
  warm.setHtml(QStringLiteral("<p>x <a href=\"http://127.0.0.1/\">y</a></p>"));
  warm.size();
  FennimorUtil::EscapeKeepingWebLinks(QStringLiteral("<a href=\"http://127.0.0.1/\">y</a>"));
}

inline bool OnlyWebLinksActive(const QString& markup) {
  QTextDocument document;
  document.setHtml(markup);
  if (!document.rootFrame()->childFrames().isEmpty()) return false;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.textList()) return false;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat()) return false;
      if (format.isAnchor() || !format.anchorHref().isEmpty()) {
        if (!FennimorUtil::IsWebLink(QUrl(format.anchorHref(), QUrl::TolerantMode))) return false;
      }
    }
  }
  return true;
}

}  // namespace fuzz
