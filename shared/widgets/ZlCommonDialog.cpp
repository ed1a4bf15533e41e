#include "shared/widgets/ZlCommonDialog.h"

#include "shared/log/ZlError.h"
#include "shared/widgets/ZlPrompt.h"

#include <QDialog>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QFileInfo>
#include <QStringList>

namespace {

// Where the dialog starts: the file name as set, in InitDir when it is bare.
QString StartAt(const QString& initDir, const QString& fileName)
{
    if (initDir.isEmpty() || QFileInfo(fileName).isAbsolute())
        return fileName;
    return fileName.isEmpty() ? initDir : QDir(initDir).filePath(fileName);
}

[[noreturn]] void Cancelled()
{
    throw ZlError(32755, QStringLiteral("Cancel was selected."), QStringLiteral("CommonDialog"));
}

}  // namespace

QString ZlCommonDialog::DialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

void ZlCommonDialog::ShowOpen()
{
    const QString chosen = Prompt().OpenFileName(DialogTitle, StartAt(InitDir, FileName), DialogFilter(Filter));
    if (chosen.isEmpty()) {
        if (CancelError)
            Cancelled();
        return;
    }
    FileName = chosen;
}

void ZlCommonDialog::ShowSave()
{
    QString chosen = Prompt().SaveFileName(DialogTitle, StartAt(InitDir, FileName), DialogFilter(Filter));
    if (chosen.isEmpty()) {
        if (CancelError)
            Cancelled();
        return;
    }
    // The extension may be given with its dot (".txt") or without it.
    QString ext = DefaultExt;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (!ext.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + ext;
    FileName = chosen;
}

void ZlCommonDialog::ShowPrinter()
{
    if (!Printer) {
        Printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        if (!PrinterName.isEmpty())
            Printer->setPrinterName(PrinterName);
    }
    // The dialog changes the printer only when accepted.
    QPrintDialog dialog(Printer.get());
    dialog.setObjectName(QStringLiteral("comdial_printer"));
    // The printer dialog has its own title: DialogTitle is the file dialogs'
    // and keeps whatever the last of them was shown with.
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (Prompt().RunModal(dialog) != QDialog::Accepted) {
        if (CancelError)
            Cancelled();
        return;
    }
    PrinterName = Printer->printerName();
}

QString ChooseReportFile(ZlCommonDialog& comdial, const QString& initDir)
{
    comdial.CancelError = true;
    comdial.FileName = QStringLiteral("report.txt");
    comdial.Filter = QStringLiteral("Text File (*.txt)|*.txt");
    comdial.DefaultExt = QStringLiteral(".txt");
    comdial.InitDir = initDir;
    comdial.DialogTitle = QStringLiteral("Save Report To");
    comdial.Flags = 2099214;
    try {
        comdial.ShowSave();
    } catch (const ZlError& e) {
        if (e.number != 32755)
            throw;
        return {};
    }
    return comdial.FileName;
}
