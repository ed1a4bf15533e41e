// What the database rebuild needs of the administration program's shell:
// its wait window, its audit call and its message boxes. The shell installs
// its implementation; tests install one that answers. Without one, boxes
// appear only in a program with windows (a Yes/No question then reads No).
#pragma once

#include <QString>

class AdminShell {
public:
    virtual ~AdminShell() = default;
    virtual void ShowWait(const QString& message) = 0;                           // mdlZLAdmin_ShowWait
    virtual void HideWait() = 0;                                                 // mdlZLAdmin_HideWait
    virtual void logchange(const QString& changeObject, const QString& changeType) = 0;  // mdlZLAdmin_logchange
    // A Yes/No box; true for Yes.
    virtual bool AskYesNo(const QString& text, const QString& title) = 0;
    // An OK box.
    virtual void ShowMessage(const QString& text, const QString& title) = 0;
};

AdminShell& CurrentAdminShell();
void SetAdminShell(AdminShell* shell);  // nullptr: back to the default
