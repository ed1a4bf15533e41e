/*
 * Copies a template between objects of one branch. Load takes the current object from LastNodePath
 * and lists the other objects of its branch; btnCopy_Click then runs CopyFromCurrent or
 * CopyToSelected, as CopyFrom says. Both read the source with ReadRow and write with Replace, and
 * both use target_.type, so a copy stays within one template type.
 */
#include "admin/templates/frmCopyTemplate.h"

#include "admin/connectors/ConnectorPages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/templates/frmTemplate.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QApplication>
#include <QGridLayout>

namespace zladmin {

frmCopyTemplate::frmCopyTemplate(QWidget* parent) : ZlDialog(QStringLiteral("frmCopyTemplate"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    lstTemplates.setObjectName(QStringLiteral("lstTemplates"));
    lstTemplates.setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTemplates.setSortingEnabled(true);
    btnCopy.setObjectName(QStringLiteral("btnCopy"));
    btnCopy.setText(QStringLiteral("Copy"));
    btnCancel.setObjectName(QStringLiteral("btnCancel"));
    btnCancel.setText(QStringLiteral("Cancel"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&lstTemplates, 0, 0, 1, 2);
    grid->addWidget(&btnCopy, 1, 0);
    grid->addWidget(&btnCancel, 1, 1);
    setDefaultButton(&btnCopy);
    setCancelButton(&btnCancel);
    connect(&btnCopy, &QPushButton::clicked, this, &frmCopyTemplate::btnCopy_Click);
    connect(&btnCancel, &QPushButton::clicked, this, &frmCopyTemplate::btnCancel_Click);
    connect(&lstTemplates, &QListWidget::itemDoubleClicked, this, &frmCopyTemplate::btnCopy_Click);
}

void frmCopyTemplate::Load()
{
    target_ = TemplateTargetOf(mdlZLAdmin::LastNodePath);
    setWindowTitle(CopyFrom ? QStringLiteral("Copy Template From") : QStringLiteral("Copy Template To"));
    if (tadmin* main = MainWindow())
        setWindowIcon(main->windowIcon());
    treeform* tree = MainWindow() ? MainWindow()->tree() : nullptr;
    const QTreeWidgetItem* branch = nullptr;
    if (tree && target_.branch == QLatin1String("Carriers"))
        branch = tree->CarriersNode;
    else if (tree && target_.branch == QLatin1String("Recipients"))
        branch = tree->RecipientsNode;
    lstTemplates.clear();
    // The object itself is left out of the list, so it can be neither its own source nor its own
    // target.
    for (const QString& text : ChildTexts(branch))
        if (text != target_.object)
            lstTemplates.addItem(text);
    // No entry starts as the current one, so Copy without a choice changes nothing.
    lstTemplates.setCurrentRow(-1);
    if (tadmin* main = MainWindow())
        mdlZLCommon::center_on_form(this, main);
}

frmCopyTemplate::Texts frmCopyTemplate::ReadRow(const QString& name)
{
    auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
        QStringLiteral("SELECT \"settings\", \"subject\", \"body\" FROM \"templates\" WHERE \"type\" =") +
        mdlDatabase::SqlNumber(VbValue(target_.type)) + QStringLiteral("AND \"name\" =") + mdlDatabase::SqlText(name) +
        QStringLiteral("LIMIT 1"));
    Texts texts;
    // Here found stays false, which keeps a missing row apart from a row whose three texts are
    // empty. Replace needs that difference when keepEmpty is set.
    if (rs->Eof())
        return texts;
    texts.found = true;
    texts.settings = mdlDatabase::NzText(rs->Fields(0));
    texts.subject = mdlDatabase::NzText(rs->Fields(1));
    texts.body = mdlDatabase::NzText(rs->Fields(2));
    return texts;
}

// Either saves the texts under the name or deletes that row. With keepEmpty, as Copy From passes
// it, a found row with three empty texts is saved as it is; without it, as in Copy To, the same
// texts delete the target's row. A source that has no row leads to the delete in both cases.
void frmCopyTemplate::Replace(const QString& name, const Texts& texts, bool keepEmpty)
{
    const bool empty = texts.settings.isEmpty() && texts.subject.isEmpty() && texts.body.isEmpty();
    if (texts.found && (keepEmpty || !empty)) {
        mdlDatabase::SaveTemplate(target_.type, name, texts.settings, texts.subject, texts.body,
                                  *mdlZLAdmin::AdminDb);
        return;
    }
    mdlZLAdmin::AdminDb->Execute(QStringLiteral("DELETE FROM \"templates\" WHERE \"type\" =") +
                                 mdlDatabase::SqlNumber(VbValue(target_.type)) + QStringLiteral("AND \"name\" = ?"),
                                 -1, {name});
}

void frmCopyTemplate::CopyFromCurrent(const QString& source)
{
    // The read and the write share one guarded step, so a repeat after a failure reads the source
    // again before it writes.
    const Texts texts = Guarded("frmCopyTemplate copy", [&] {
        const Texts read = ReadRow(source);
        Replace(target_.object, read, true);
        return read;
    });
    tadmin* main = MainWindow();
    // The cast gives null when the current panel is another form, so the new texts go only to a
    // template editor that is open and visible.
    auto* editor = main && main->tree() ? qobject_cast<frmTemplate*>(main->tree()->CurrentPanel()) : nullptr;
    if (texts.found && editor && editor->isVisible())
        editor->ShowTexts(texts.settings, texts.subject, texts.body);
}

void frmCopyTemplate::CopyToSelected()
{
    // The source is read once, before the first write, so every target gets the same texts even if
    // events between the batches change the source row.
    const Texts texts = Guarded("frmCopyTemplate copy", [&] { return ReadRow(target_.object); });
    QStringList batch;
    const auto runBatch = [&] {
        // Each target has its own guard: a failure repeats that one target, not the whole batch.
        for (const QString& name : batch)
            Guarded("frmCopyTemplate copy", [&] { Replace(name, texts, false); });
        batch.clear();
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < lstTemplates.count(); ++i) {
        if (lstTemplates.item(i)->isSelected())
            batch << lstTemplates.item(i)->text();
        // This counts entries passed, selected or not. With 250 entries the batches run after
        // entries 100 and 200, and the call after the loop handles the last 50.
        if ((i + 1) % BatchSize == 0)
            runBatch();
    }
    runBatch();
}

void frmCopyTemplate::btnCopy_Click()
{
    ResetErrorCounters();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The entry clicked last; the list's focus alone makes none.
    QListWidgetItem* current = lstTemplates.currentItem();
    // In an extended selection, Ctrl and a click can deselect the entry that stays current. Then
    // nothing is copied or logged, and the dialog still closes as accepted.
    if (current && !current->isSelected())
        current = nullptr;
    if (current) {
        if (CopyFrom)
            CopyFromCurrent(current->text());
        else
            CopyToSelected();
        // The audit entry names the object written to; for Copy To the current entry stands for
        // the whole selection.
        mdlZLAdmin::logchange(TemplateAuditObject(target_.branch, CopyFrom ? target_.object : current->text()),
                              QStringLiteral("Added/Updated"));
    }
    // Qt stacks override cursors, so this restore has to match the one set above on every path
    // through the method.
    QApplication::restoreOverrideCursor();
    Unload(QDialog::Accepted);
}

}  // namespace zladmin
