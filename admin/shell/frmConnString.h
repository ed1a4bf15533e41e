// The PostgreSQL connection page: the SqlServerConnectionString.txt files of the database and the
// archive folder, read and written by ConnectionFile's rule. Apply writes each (trimmed, one CR LF)
// under a temporary name with mode 0640 and renames it into place, or deletes it for an empty box,
// and removes every other spelling of the name (each logged); the database folder's file is left
// 0440 through its open descriptor, as it may hold credentials. With every file in place the program ends for a restart; a file
// that could not be written or deleted is named with its reason and the page stays.
#pragma once

#include "shared/db/ConnectionFile.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zladmin {

class frmConnString : public ZlForm {
    Q_OBJECT
public:
    explicit frmConnString(QWidget* parent);
    void Load() override;
    void ResizeForm() override;

    QLabel lblDatabase;
    QPlainTextEdit txtDatabase;
    QLabel lblArchive;
    QPlainTextEdit txtArchive;
    QLabel lblNote;
    QPushButton btnSample;
    QPushButton btnApply;

    static QString FileName() { return ConnectionFile::Name(); }
    // The page in a window of its own, run until it closes (an Apply ends
    // the program): the start's road where the database folder's file is
    // passed over and no database opens, so that the file can be mended.
    static void RunAlone();

public slots:
    void btnSample_Click();
    void btnApply_Click();

private:
    // "" when the box's file is in place (or gone for an empty box), else
    // the path and the reason.
    QString Store(QPlainTextEdit& box, const QString& folder);
    void LayOut(int width, int height);
};

}  // namespace zladmin
