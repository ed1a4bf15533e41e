// The common dialog of the desktop forms: a form sets FileName, Filter
// ("Text (*.txt)|*.txt|All|*.*"), DefaultExt, DialogTitle, InitDir and Flags,
// then asks ShowOpen or ShowSave; the choice goes through the prompt
// interface and lands in FileName. A cancel leaves FileName as it was, or
// throws ZlError 32755 "Cancel was selected." when CancelError is set.
#pragma once

#include <QString>

class ZlCommonDialog {
public:
    QString FileName;
    QString Filter;
    QString DefaultExt;
    QString DialogTitle;
    QString InitDir;
    qint32 Flags = 0;  // kept for the forms that set them; the prompt decides the looks
    bool CancelError = false;

    void ShowOpen();
    // A chosen name without an extension gets DefaultExt.
    void ShowSave();

    // The filter in the file dialogs' form: "Text (*.txt) (*.txt);;All (*.*)".
    static QString DialogFilter(const QString& filter);
};
