#include "database/AdminShell.h"

#include <QApplication>
#include <QMessageBox>

namespace {

bool haveWindows() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

class DefaultShell : public AdminShell {
public:
    void ShowWait(const QString&) override {}
    void HideWait() override {}
    void logchange(const QString&, const QString&) override {}
    bool AskYesNo(const QString& text, const QString& title) override
    {
        return haveWindows() &&
               QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
    void ShowMessage(const QString& text, const QString& title) override
    {
        if (haveWindows())
            QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
    }
};

AdminShell* g_shell = nullptr;

}  // namespace

AdminShell& CurrentAdminShell()
{
    static DefaultShell fallback;
    return g_shell ? *g_shell : fallback;
}

void SetAdminShell(AdminShell* shell) { g_shell = shell; }
