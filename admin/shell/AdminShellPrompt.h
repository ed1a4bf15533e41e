// The administration shell that the database rebuild and compaction talk to
// (database/AdminShell.h), over this program's wait window, audit trail and
// prompt interface. Installed by the start-up road; it cannot fail.
#pragma once

#include "database/AdminShell.h"

class AdminShellPrompt : public AdminShell {
public:
    void ShowWait(const QString& message) override;
    void HideWait() override;
    void logchange(const QString& changeObject, const QString& changeType) override;
    bool AskYesNo(const QString& text, const QString& title) override;
    void ShowMessage(const QString& text, const QString& title) override;
};
