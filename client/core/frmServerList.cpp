#include "client/core/frmServerList.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

#include <cstdio>

namespace zlc {

frmServerList::frmServerList() : ZlDialog(QStringLiteral("frmServerList"))
{
    setWindowTitle(QStringLiteral("Zephlink Server List"));
    Label4.setText(QStringLiteral("Select a Zephlink server to connect to:"));
    lstServers.setObjectName(QStringLiteral("lstServers"));
    btnAccept.setObjectName(QStringLiteral("btnAccept"));
    btnAccept.setText(QStringLiteral("Apply"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&Label4, 0, 0, 1, 2);
    grid->addWidget(&lstServers, 1, 0, 1, 2);
    grid->addWidget(&btnAccept, 2, 0);
    grid->addWidget(&btnCancel, 2, 1);
    setMinimumSize(ZlTwips::Size(6615, 4485));
    setDefaultButton(&btnAccept);
    connect(&btnAccept, &QPushButton::clicked, this, &frmServerList::btnAccept_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmServerList::btnCancel_Click);
    connect(&lstServers, &QListWidget::itemDoubleClicked, this, &frmServerList::btnAccept_Click);
}

void frmServerList::Load()
{
    mdlZLCommon::CenterForm(this);
    // A list passed over says so where a desktop program's refusals go.
    QStringList passedOver;
    servers_ = QCNet::ReadServerList(QCNet::ProgramFolder(), &passedOver);
    for (const QString& line : passedOver)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    int selected = servers_.isEmpty() ? -1 : 0;
    for (int i = 0; i < servers_.size(); ++i) {
        lstServers.addItem(servers_.at(i).Text());
        // The last entry of the current folder wins.
        if (servers_.at(i).folder.compare(QCNet::Settings.DB_Dir, Qt::CaseInsensitive) == 0)
            selected = i;
    }
    lstServers.setCurrentRow(selected);
}

void frmServerList::btnAccept_Click()
{
    const int row = lstServers.currentRow();
    // Nothing to choose: an empty folder, which start-up treats as one
    // without a database.
    const QCNet::ServerEntry chosen = row >= 0 && row < servers_.size() ? servers_.at(row) : QCNet::ServerEntry{};
    ChosenServerCaption = chosen.name + QStringLiteral("  ");
    if (QCNet::SendForm)
        QCNet::SendForm->setWindowTitle(QStringLiteral("Zephlink Client - ") + ChosenServerCaption);
    QCNet::Settings.DB_Dir = chosen.folder;
    QCNet::SaveSettings();
    Unload(QDialog::Accepted);
}

void frmServerList::btnCancel_Click()
{
    Unload(QDialog::Rejected);
    QCNet::EndProgram(0);
}

}  // namespace zlc
