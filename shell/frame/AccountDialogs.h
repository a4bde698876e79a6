#pragma once
// The account dialogs that the avatar controls (navigation panel, mini
// window title bar) open from the information panel.  Each dialog is a
// single instance, centred on the first screen and run modally.
#include "account/AccountSupport.h"

namespace accountui {

// The profile editor, 358 x 559.
void OpenProfileEditor(const Services& services);
// The certification application form, reloaded before it shows.
void OpenCertificationForm(const Services& services);
// The certification introduction.
void OpenCertificationIntro(const Services& services);
// Rejects the dialogs that exist (none is created only to be closed):
// the application form, the introduction, the profile editor.
void RejectOpenDialogs();

}  // namespace accountui
