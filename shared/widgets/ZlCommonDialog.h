// The common dialog of the desktop forms: a form sets FileName, Filter
// ("Text (*.txt)|*.txt|All|*.*"), DefaultExt, DialogTitle, InitDir and Flags,
// then asks ShowOpen or ShowSave (through the prompt; the choice lands in
// FileName) or ShowPrinter (the program's one Printer, its name in PrinterName).
// A cancel leaves the values as they were, or throws ZlError 32755 "Cancel was
// selected." when CancelError is set.
#pragma once

#include <QString>

#include <memory>

class QPrinter;

class ZlCommonDialog {
public:
    QString FileName;
    QString Filter;
    QString DefaultExt;
    QString DialogTitle;
    QString InitDir;
    qint32 Flags = 0;  // kept for the forms that set them; the prompt decides the looks
    bool CancelError = false;
    QString PrinterName;  // the printer the print dialog chose
    // The printer as the print dialog left it (paper, orientation, output
    // file of the PDF printer); empty until the first ShowPrinter.
    std::shared_ptr<QPrinter> Printer;

    void ShowOpen();
    // A chosen name without an extension gets DefaultExt.
    void ShowSave();
    // The print dialog (objectName "comdial_printer"), titled "Print"
    // whatever DialogTitle holds.
    void ShowPrinter();

    // The filter in the file dialogs' form: "Text (*.txt) (*.txt);;All (*.*)".
    static QString DialogFilter(const QString& filter);
};

// The "Save Report To" chooser of both programs' report windows: report.txt
// under initDir, text files only. Answers the chosen path, "" for a cancel;
// any other failure raises.
QString ChooseReportFile(ZlCommonDialog& comdial, const QString& initDir);
