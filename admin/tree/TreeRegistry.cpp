#include "admin/tree/TreeRegistry.h"

#include "admin/shell/treeform.h"
#include "admin/tree/PlaceholderPanel.h"
#include "shared/widgets/ZlPrompt.h"

#include <QDialog>
#include <QHash>

#include <memory>

namespace zladmin::tree {

namespace {

QHash<QString, ModalFactory>& Modals()
{
    static QHash<QString, ModalFactory> modals;
    return modals;
}

QHash<QString, CommandHandler>& Commands()
{
    static QHash<QString, CommandHandler> commands;
    return commands;
}

QHash<QString, FolderProcedure>& FolderProcedures()
{
    static QHash<QString, FolderProcedure> procedures;
    return procedures;
}

QHash<QString, ModelessOpener>& Modeless()
{
    static QHash<QString, ModelessOpener> openers;
    return openers;
}

BackupOffer& TheBackupOffer()
{
    static BackupOffer offer;
    return offer;
}

}  // namespace

void RegisterModal(const QString& name, ModalFactory make) { Modals().insert(name, std::move(make)); }

bool ModalKnown(const QString& name) { return Modals().contains(name); }

ModalFactory FindModal(const QString& name) { return Modals().value(name); }

QStringList ModalNames()
{
    QStringList names = Modals().keys();
    names.sort();
    return names;
}

void RegisterCommand(const QString& name, CommandHandler handler) { Commands().insert(name, std::move(handler)); }

bool CommandKnown(const QString& name) { return Commands().contains(name); }

void UnregisterCommand(const QString& name) { Commands().remove(name); }

void RegisterFolderProcedure(const QString& name, FolderProcedure procedure)
{
    FolderProcedures().insert(name, std::move(procedure));
}

void UnregisterFolderProcedure(const QString& name) { FolderProcedures().remove(name); }

bool FolderProcedureKnown(const QString& name) { return FolderProcedures().contains(name); }

bool RunFolderProcedure(const QString& name, QString& folder)
{
    const FolderProcedure procedure = FolderProcedures().value(name);
    if (!procedure)
        return false;
    procedure(folder);
    return true;
}

void RegisterModeless(const QString& name, ModelessOpener open) { Modeless().insert(name, std::move(open)); }

void UnregisterModeless(const QString& name) { Modeless().remove(name); }

bool ModelessKnown(const QString& name) { return Modeless().contains(name); }

QStringList ModelessNames()
{
    QStringList names = Modeless().keys();
    names.sort();
    return names;
}

void OpenModeless(const QString& name, QWidget* owner, int setting)
{
    const ModelessOpener open = Modeless().value(name);
    if (!open) {
        ShowNotAvailable(name);
        return;
    }
    open(owner, setting);
}

void RegisterBackupOffer(BackupOffer offer) { TheBackupOffer() = std::move(offer); }

bool BackupOfferKnown() { return bool(TheBackupOffer()); }

bool RunBackupOffer(const QString& periodName)
{
    const BackupOffer offer = TheBackupOffer();
    if (!offer)
        return false;
    offer(periodName);
    return true;
}

void OpenPanel(treeform& form, const QString& name, const QString& entryHead,
               const std::function<void()>& afterUnload, bool disableForm, PanelRoad road)
{
    PanelFactory make = FindPanel(name);
    if (!make)
        make = [name](QWidget* parent) -> ZlForm* { return new PlaceholderPanel(name, parent); };
    form.ShowPanel(make, name, entryHead, afterUnload, disableForm, road);
}

void OpenModal(const QString& name, QWidget* parent)
{
    const ModalFactory make = Modals().value(name);
    if (!make) {
        ShowNotAvailable(name);
        return;
    }
    std::unique_ptr<QDialog> dialog(make(parent));
    if (dialog)
        Prompt().RunModal(*dialog);
}

void RunCommand(const QString& name)
{
    const CommandHandler handler = Commands().value(name);
    if (!handler) {
        ShowNotAvailable(name);
        return;
    }
    handler();
}

}  // namespace zladmin::tree
