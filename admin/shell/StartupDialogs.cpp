#include "admin/shell/StartupDialogs.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/DBObject.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlCharLimit.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace zladmin {

namespace {

QPointer<wait_form> g_startup;

}  // namespace

// ---- wait_form ----------------------------------------------------------------------

wait_form::wait_form() : ZlForm(QStringLiteral("wait_form"))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::Tool);
    resize(ZlTwips::Size(4200, 900));
    label1.setParent(this);
    label1.setObjectName(QStringLiteral("label1"));
    QFont bold = label1.font();
    bold.setPointSizeF(13.5);
    bold.setBold(true);
    label1.setFont(bold);
    label1.setGeometry(0, 0, width(), height());
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &wait_form::Timer1_Timer);
}

void wait_form::Load()
{
    setWindowTitle(ctx().ArchiveMode ? QStringLiteral("Loading Archive Manager") : QStringLiteral("Loading ZL Admin"));
    mdlZLCommon::CenterForm(this);
    indent_ = 4;
    growing_ = true;
    showIndent();
    Timer1.start();
}

void wait_form::showIndent() { label1.setText(QString(indent_, QLatin1Char(' ')) + QStringLiteral("PLEASE WAIT")); }

void wait_form::Form_Activate()
{
    indent_ = 4;
    growing_ = true;
    showIndent();
    QCoreApplication::processEvents();
}

void wait_form::Timer1_Timer()
{
    Timer1.stop();
    if (growing_) {
        if (indent_ < 8) {
            ++indent_;
        } else {
            growing_ = false;
            --indent_;
        }
    } else if (indent_ > 0) {
        --indent_;
    } else {
        growing_ = true;
        ++indent_;
    }
    showIndent();
    Timer1.start();
}

wait_form* StartupWindow() { return g_startup && !g_startup->Unloaded() ? g_startup.data() : nullptr; }

void ShowStartupWindow()
{
    if (!StartupWindow()) {
        g_startup = new wait_form;  // a top-level window; deleted by its unload
        g_startup->Load();
    }
    g_startup->show();
}

void UnloadStartupWindow()
{
    if (StartupWindow())
        g_startup->Unload();
}

// ---- frmEnterPassword -----------------------------------------------------------------

frmEnterPassword::frmEnterPassword() : ZlDialog(QStringLiteral("frmEnterPassword"))
{
    setWindowTitle(QStringLiteral("Database Password"));
    Label1.setText(QStringLiteral("Please enter a password to be used for access to the server's database."));
    Label1.setWordWrap(true);
    Label3.setText(QStringLiteral("Password"));
    fpassword.setObjectName(QStringLiteral("fpassword"));
    fpassword.setEchoMode(QLineEdit::Password);
    // No longer password can be typed or pasted.
    LimitChars(&fpassword, 14);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    auto* layout = new QVBoxLayout(this);  // owned by the dialog
    for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &Label3, &fpassword, &btnApply, &btnCancel})
        layout->addWidget(w);
    setDefaultButton(&btnApply);
    connect(&btnApply, &QPushButton::clicked, this, &frmEnterPassword::btnApply_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmEnterPassword::btnCancel_Click);
}

void frmEnterPassword::Load()
{
    mdlZLCommon::CenterForm(this);
    mdlZLAdmin::DialogCancelled = false;
}

void frmEnterPassword::btnApply_Click()
{
    // A server password: kept for this run only, never written anywhere (a
    // scrambled registry value would be the password in the clear to anyone
    // who can read the registry file). It replaces the connection file's own
    // password, which is most often the one the server has just refused.
    ctx().DB_Password = fpassword.text();
    if (mdlZLAdmin::AdminDb)
        mdlZLAdmin::AdminDb->SetRunPassword(fpassword.text());
    Unload(QDialog::Accepted);
}

void frmEnterPassword::btnCancel_Click()
{
    mdlZLAdmin::DialogCancelled = true;
    Unload(QDialog::Rejected);
}

// ---- frmRightClick ---------------------------------------------------------------------

// Owned by the main window it introduces, so that it stays above that window,
// which its Load centres it over. Not by the window a box would take: on a first
// start that can be the startup window, which the hint's Load unloads, and
// its children with it.
frmRightClick::frmRightClick() : ZlDialog(QStringLiteral("frmRightClick"), MainWindow())
{
    setWindowTitle(QStringLiteral("IMPORTANT Information"));
    lblWelcome.setObjectName(QStringLiteral("lblWelcome"));
    lblWelcome.setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Arial"), 24);
    font.setBold(true);
    font.setItalic(true);
    lblWelcome.setFont(font);
    lblWelcome.setStyleSheet(QStringLiteral("color: darkblue"));
    Text1.setObjectName(QStringLiteral("Text1"));
    Text1.setReadOnly(true);
    Text1.setFrameShape(QFrame::NoFrame);
    Text1.setMinimumWidth(ZlTwips::ToPixels(7800));
    btnContinue.setObjectName(QStringLiteral("btnContinue"));
    btnContinue.setText(QStringLiteral("Continue"));
    auto* layout = new QVBoxLayout(this);  // owned by the dialog
    layout->addWidget(&lblWelcome);
    layout->addWidget(&Text1);
    layout->addWidget(&btnContinue);
    setDefaultButton(&btnContinue);
    connect(&btnContinue, &QPushButton::clicked, this, &frmRightClick::btnContinue_Click);
}

QString frmRightClick::HintText()
{
    return QStringList{
        QStringLiteral("  ZL Admin uses an object oriented approach to administration:"),
        QString(),
        QStringLiteral("  - All of Zephlink's settings can be accessed from the object tree on the left."),
        QStringLiteral("  - The right side of the window is where settings associated with the current"),
        QStringLiteral("    object, are entered."),
        QStringLiteral("  - Many of Zephlink's functions are ONLY accessible by Right-Clicking on"),
        QStringLiteral("    objects in the object tree."),
    }
        .join(QStringLiteral("\r\n"));
}

void frmRightClick::Load()
{
    // Over the main window, loaded and placed for this though not yet shown.
    if (auto* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
    lblWelcome.setText(QStringLiteral("Welcome to Zephlink"));
    Text1.setPlainText(HintText());
    UnloadStartupWindow();
}

void frmRightClick::btnContinue_Click() { Unload(QDialog::Accepted); }

}  // namespace zladmin
