#include "client/core/frmNewDBLocation.h"

#include "client/core/QCNet.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>

namespace zlc {

namespace {

QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

}  // namespace

frmNewDBLocation::frmNewDBLocation() : ZlDialog(QStringLiteral("frmNewDBLocation"))
{
    setWindowTitle(QStringLiteral("Server Database"));
    lblDescription.setText(QStringLiteral(
        "The Zephlink server's database is not accessable.  The database is damaged, has been moved, or is "
        "temporarilly unable to be accessed over the network.  It is also possible that you don't have sufficient "
        "rights to the database's folder or the database file itself. "));
    Label1.setText(QStringLiteral("Enter the new location of the Zephlink server's database, or hit 'Cancel' and try "
                                  "running this program again after the problem has been resolved."));
    for (QLabel* l : {&lblDescription, &Label1})
        l->setWordWrap(true);
    Label4.setText(QStringLiteral("Server Database"));
    datadir.setObjectName(QStringLiteral("datadir"));
    Command1.setObjectName(QStringLiteral("Command1"));
    Command1.setText(QStringLiteral("..."));
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    apply.setEnabled(false);
    bye.setObjectName(QStringLiteral("bye"));
    bye.setText(QStringLiteral("Cancel"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&lblDescription, 0, 0, 1, 3);
    grid->addWidget(&Label1, 1, 0, 1, 3);
    grid->addWidget(&Label4, 2, 0, 1, 3);
    grid->addWidget(&datadir, 3, 0, 1, 2);
    grid->addWidget(&Command1, 3, 2);
    grid->addWidget(&apply, 4, 1);
    grid->addWidget(&bye, 4, 2);
    setMinimumWidth(ZlTwips::ToPixels(5130));
    setDefaultButton(&apply);
    datadir.installEventFilter(this);
    connect(&datadir, &QLineEdit::textChanged, this, [this] { apply.setEnabled(true); });
    connect(&Command1, &QPushButton::clicked, this, &frmNewDBLocation::Command1_Click);
    connect(&apply, &QPushButton::clicked, this, &frmNewDBLocation::apply_Click);
    connect(&bye, &QPushButton::clicked, this, &frmNewDBLocation::bye_Click);
}

void frmNewDBLocation::Load()
{
    mdlZLCommon::CenterForm(this);
    datadir.setText(QCNet::Settings.DB_Dir);
    apply.setEnabled(false);
}

bool frmNewDBLocation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &datadir && event->type() == QEvent::FocusOut)
        datadir_LostFocus();
    return ZlDialog::eventFilter(watched, event);
}

void frmNewDBLocation::datadir_LostFocus()
{
    const QString text = datadir.text();
    if (!text.isEmpty() && !text.endsWith(u'/'))
        datadir.setText(text + u'/');
}

void frmNewDBLocation::Command1_Click()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    for (;;) {
        setEnabled(false);
        QString start = QCNet::Settings.DB_Dir;
        if (start.endsWith(u'/'))
            start.chop(1);
        const QString chosen = QCNet::BrowseForFolder(start, QStringLiteral("Select the server's database folder"));
        setEnabled(true);
        if (chosen.isEmpty())
            return;
        const QString folder = WithSlash(chosen);
        if (QCNet::HoldsDatabase(folder)) {
            datadir.setText(folder);
            return;
        }
        MsgBox(QStringLiteral("The server's database was not found at this location"), ZlButtons::OK,
               QStringLiteral("Server Database Not Found"));
    }
}

void frmNewDBLocation::apply_Click()
{
    const QString folder = WithSlash(ZlText::CutChars(datadir.text(), 79));
    datadir.setText(folder);
    if (!mdlZLCommon::isdir(folder)) {
        MsgBox(QStringLiteral("The database directory does not exist."), ZlButtons::OK, QStringLiteral("Directory Error"));
        datadir.setFocus();
        return;
    }
    if (!QCNet::HoldsDatabase(folder)) {
        MsgBox(QStringLiteral("The database could not be found in this directory"), ZlButtons::OK,
               QStringLiteral("Database Not Found"));
        datadir.setFocus();
        return;
    }
    QCNet::Settings.DB_Dir = folder.trimmed();
    QCNet::SaveSettings();
    QCNet::NewLocationOffered = 0;
    Unload(QDialog::Accepted);
}

void frmNewDBLocation::bye_Click() { Unload(QDialog::Rejected); }

}  // namespace zlc
