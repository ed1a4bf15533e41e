// The viewer's main window "File Version Information": the programs,
// libraries and controls of the current folder listed with their version and
// modification time, the list copied to the clipboard as fixed-width text,
// and one file's details shown in frmDetails. A file whose version cannot be
// read is listed with an empty version; nothing here shows an error.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"
#include "utilities/verpeek/VersionInfo.h"
#include "utilities/verpeek/frmDetails.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <memory>

class frmMain : public ZlForm {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);

    ZlList* lstFiles = nullptr;
    QPushButton* btnDetails = nullptr;
    QPushButton* btnClipboard = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* cmdSelectFile = nullptr;
    QLineEdit* txtFileName = nullptr;
    std::array<QLabel*, 20> Label1{};
    std::array<QLabel*, 20> lblInfo{};

    // The details window (made hidden by the first FillDetails; null once
    // the user closed it).
    QPointer<frmDetails> Details;
    // The object of the file loaded last.
    std::unique_ptr<VersionInfo> Current;

    void Load() override;
    // The program's run: the window made, loaded and shown, the event loop
    // until it closes. The window is the heap's: its unload deletes it.
    static int Run();
    static QDateTime GetModifiedDate(const QString& FileIn);
    static QString pad(const QString& DataString, int DataLength);
    static bool fGetFile(QString& strPath, const QString& strFilter, const QString& strTitle);
    // The names the listing takes from folder, in listing order.
    static QStringList ListedFiles(const QString& folder);

public slots:
    void btnDetails_Click();
    void btnClipboard_Click();
    void btnClose_Click();
    void cmdSelectFile_Click();
    void lstFiles_DblClick();

protected:
    void Form_Unload(int& Cancel) override;

private:
    void FillDetails(const QString& name, bool isFile);
    void ClearInfo();
};
