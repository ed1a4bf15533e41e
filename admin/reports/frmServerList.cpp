#include "admin/reports/frmServerList.h"

#include "admin/reports/ReportSql.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/db/RecordSet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>

namespace zladmin {

frmServerList::frmServerList(QWidget* parent)
    : ZlDialog(QStringLiteral("frmServerList"), parent), cmbServer(this, false)
{
    setWindowTitle(QStringLiteral("Select Server"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(ZlTwips::Size(3255, 1725));
    Label1.setParent(this);
    Label1.setText(QStringLiteral("Generate report for which server?"));
    Label1.setGeometry(ZlTwips::Rect(240, 120, 2655 + 200, 255));
    cmbServer.setObjectName(QStringLiteral("cmbServer"));
    cmbServer.setAccessibleName(QStringLiteral("cmbServer"));
    cmbServer.setInsertPolicy(QComboBox::NoInsert);
    cmbServer.setGeometry(ZlTwips::Rect(240, 480, 2775, 315));
    btnApply.setParent(this);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnApply.setAutoDefault(false);
    btnApply.setGeometry(ZlTwips::Rect(1080, 1200, 1095, 375));
    connect(&btnApply, &QPushButton::clicked, this, &frmServerList::btnApply_Click);
}

void frmServerList::Load()
{
    if (auto* main = MainWindow()) {
        setWindowIcon(main->windowIcon());
        mdlZLCommon::center_on_form(this, main);
    }
    cmbServer.clear();
    ReportServer = QStringLiteral("(ALL)");
    cmbServer.setText(QStringLiteral("(ALL)"));
    cmbServer.AddItem(QStringLiteral("(ALL)"));
    DBObject& db = *mdlZLAdmin::AdminDb;
    // One entry per exact text: "B" and "b" are two servers.
    const QString exact = reports::ExactText(db, QStringLiteral("\"server\""));
    auto rs = db.OpenRecordset(QStringLiteral("SELECT \"server\" FROM (SELECT DISTINCT ") + exact +
                               QStringLiteral(" AS \"server\" FROM \"messages\" WHERE \"server\" <> '') AS \"s\" ORDER BY ") +
                               reports::OrderText(db, QStringLiteral("\"server\"")) + QStringLiteral(", ") + exact);
    QCoreApplication::processEvents();
    for (; !rs->Eof(); rs->MoveNext())
        cmbServer.AddItem(rs->Fields(QStringLiteral("server")).toText());
    cmbServer.setText(QStringLiteral("(ALL)"));
}

void frmServerList::Choose()
{
    frmServerList chooser(MainWindow());
    chooser.Load();
    if (chooser.cmbServer.ListCount() <= 1)
        return;  // nothing to choose: every server
    Prompt().RunModal(chooser);
}

void frmServerList::btnApply_Click()
{
    ReportServer = cmbServer.currentText();
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
