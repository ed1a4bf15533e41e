/*
 * Passes the shell calls of the database code on to mdlZLAdmin and the message boxes.
 */
#include "admin/shell/AdminShellPrompt.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/widgets/ZlPrompt.h"

// The namespace must be written out: a bare ShowWait would be this method calling itself.
void AdminShellPrompt::ShowWait(const QString& message) { mdlZLAdmin::ShowWait(message); }

void AdminShellPrompt::HideWait() { mdlZLAdmin::HideWait(); }

void AdminShellPrompt::logchange(const QString& changeObject, const QString& changeType)
{
    mdlZLAdmin::logchange(changeObject, changeType);
}

bool AdminShellPrompt::AskYesNo(const QString& text, const QString& title)
{
    // Any answer but Yes counts as no.
    return MsgBox(text, ZlButtons::YesNo, title) == ZlAnswer::Yes;
}

void AdminShellPrompt::ShowMessage(const QString& text, const QString& title) { MsgBox(text, ZlButtons::OK, title); }
