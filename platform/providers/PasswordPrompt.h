#pragma once
// The screen-saver password dialogs' shared parts: the prompt a saver shows (used by the password
// provider module, and by the lock itself when it cannot use the provider) and the password
// fields. Need the process's application object.

#include "platform/providers/PasswordStore.h"

#include <QString>

#include <memory>
#include <string>

class QLineEdit;
class QWidget;

// The caption of the password dialogs.
QString PasswordDialogTitle();

// A field that shows no characters and takes at most 256.
QLineEdit* PasswordField(QWidget* Parent);

// The text of a password field as bytes that are wiped after use; the field is emptied.
std::unique_ptr<TSecret> TakeText(QLineEdit* Edit);

// Whether `Id` names a window on the application's X display.
bool XWindowExists(unsigned long Id);

// Asks for the password above the saver window `Saver` (an X window id) and checks it against
// `Hash`. When `Problem` is not empty every password is refused and the prompt says why. The
// keyboard the saver holds is the prompt's while it is up and is handed back to the saver
// before the prompt goes, so that no other client can take it in between. True for the right
// password.
bool AskScreenSaverPassword(unsigned long Saver, const std::string& Hash,
                            const std::string& Problem);
