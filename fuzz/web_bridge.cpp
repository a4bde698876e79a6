// The embedded pages' script bridge over what a page's script passes: the
// signed URLs built from a JSON text of parameters, and a dialog's JSON
// options.  The bridge has no window to open a dialog over, so only the
// reading of the options runs.
//
// Input: parts separated by fuzz::kPartSeparator: the API path, the
// parameters, the dialog's name ("" for the personal centre), its options;
// the first byte of a fifth part says whether the parameters join the query.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "FuzzInput.h"
#include "GuiFuzz.h"
#include "widgets/web/CWebBridge.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Application();
  std::vector<std::string> parts = fuzz::SplitParts(data, size, 5);
  parts.resize(5);
  const QString api = QString::fromUtf8(parts[0].data(), static_cast<int>(parts[0].size()));
  const QString params = QString::fromUtf8(parts[1].data(), static_cast<int>(parts[1].size()));
  const QString dialog = parts[2].empty() ? QStringLiteral("personal_center") : QString::fromUtf8(parts[2].c_str());
  const QString options = QString::fromUtf8(parts[3].data(), static_cast<int>(parts[3].size()));
  const bool in_query = !parts[4].empty() && (parts[4][0] & 1);

  QObject owner;
  CWebBridge bridge(shell::Services(), &owner);
  bridge.BuildUrl(api, params, in_query);
  bridge.BuildAbsoluteUrl(api, params, in_query);
  bridge.ShowDialog(dialog, options);
  bridge.GetUserInfo();
  fuzz::RunPosted();
  return 0;
}
