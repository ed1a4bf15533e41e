#include "admin/shell/SetupFolders.h"

#include "admin/shell/mdlZLAdmin.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/widgets/ZlPrompt.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>

namespace zladmin::SetupFolders {

QString WithSlash(const QString& folder)
{
    const QString t = folder.trimmed();
    return t.isEmpty() || t.endsWith(QLatin1Char('/')) ? t : t + QLatin1Char('/');
}

QString WithoutSlash(const QString& folder)
{
    QString t = folder;
    while (t.size() > 1 && t.endsWith(QLatin1Char('/')))
        t.chop(1);
    return t;
}

QStringList SwitchNames()
{
    QStringList names = {QStringLiteral("sched_reg_run"),  QStringLiteral("rizedavi_reg_run"),
                         QStringLiteral("roverid_reg_run"), QStringLiteral("vedezo_reg_run"),
                         QStringLiteral("dazazuzaz_reg_run"), QStringLiteral("zovera_reg_run")};
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("connector_reg_run_%1").arg(n);
    return names;
}

const QStringList& SwitchCaptions()
{
    static const QStringList captions = [] {
        QStringList c = {QStringLiteral("Scheduler"), QStringLiteral("RizEdavi"), QStringLiteral("RovErid"),
                         QStringLiteral("VedEzo"),    QStringLiteral("DazAzuzaz"), QStringLiteral("ZovEra")};
        for (int n = 1; n <= 16; ++n)
            c << QStringLiteral("Connector%1").arg(n);
        return c;
    }();
    return captions;
}

bool SwitchOn(const QString& name)
{
    return mdlZLRegistry::GetSetting(name).toText().toLower() == QLatin1String("true");
}

void AddFolderRows(QWidget& owner, QGridLayout& grid, int& row, const std::array<QLineEdit*, 5>& fields,
                   const std::array<QPushButton*, 5>& buttons)
{
    static const char* const names[5][3] = {{"fprogdir", "Command1", "Program Directory"},
                                            {"fzledir", "Command2", "Database Directory"},
                                            {"flogdir", "Command3", "Log Directory"},
                                            {"fArchDir", "btnArchBrowse", "Archive Directory"},
                                            {"fBackDir", "btnBackBrowse", "Backup Directory"}};
    for (int i = 0; i < 5; ++i) {
        fields[i]->setObjectName(QLatin1String(names[i][0]));
        buttons[i]->setObjectName(QLatin1String(names[i][1]));
        buttons[i]->setText(QStringLiteral("..."));
        buttons[i]->setAutoDefault(false);
        grid.addWidget(new QLabel(QLatin1String(names[i][2]), &owner), row, 0);  // owned by the form
        grid.addWidget(fields[i], row, 1, 1, 3);
        grid.addWidget(buttons[i], row, 4);
        ++row;
    }
}

void Browse(QWidget& form, QLineEdit& field, const QString& title, bool programFolder)
{
    QString start = field.text().trimmed();
    if (start.isEmpty())
        start = QDir::currentPath();
    form.setEnabled(false);
    for (;;) {
        const QString chosen = mdlZLAdmin::ShellBrowseForFolder(WithoutSlash(start), title);
        if (chosen.isEmpty())
            break;
        const QString folder = WithSlash(chosen);
        if (programFolder && !mdlZLCommon::isfile(folder + QStringLiteral("zladmin"))) {
            MsgBox(QStringLiteral("The Zephlink program was not found at this location"), ZlButtons::OK,
                   QStringLiteral("Zephlink Not Found"));
            continue;
        }
        field.setText(folder);
        break;
    }
    form.setEnabled(true);
    form.setFocus();
}

bool CheckFolder(const QString& folder, const QString& what)
{
    if (mdlZLCommon::isdir(folder) && !folder.isEmpty())
        return true;
    const QString title = QStringLiteral("Invalid Directory");
    if (mdlZLAdmin::ServiceProgramMissing) {
        MsgBox(QStringLiteral("The %1 directory does not exist.").arg(what), ZlButtons::OK, title);
        return false;
    }
    if (MsgBox(QStringLiteral("The %1 directory does not exist. Do you want to create it").arg(what),
               ZlButtons::YesNo, title) != ZlAnswer::Yes)
        return false;
    // Made inside the folders on its way as their rule opens them: never
    // through a link nor into a folder others may write. The archive folder
    // may lie outside the home (an outside folder's rule); the others are
    // the home's.
    const OwnFolder::Rule rule =
        what == QLatin1String("archive") ? OwnFolder::Rule::Trusted : OwnFolder::Rule::Owned;
    const OwnFolder made = folder.isEmpty() ? OwnFolder() : OwnFolder(folder, rule, FolderMaker::kMode);
    if (!made.IsOpen()) {
        MsgBox(made.Refused() ? QStringLiteral("Unable to create directory.\n") + made.RefusalLine()
                              : QStringLiteral("Unable to create directory."),
               ZlButtons::OK, QStringLiteral("Directory Creation Error"));
        return false;
    }
    return true;
}

}  // namespace zladmin::SetupFolders
