// The PostgreSQL connection page: the SqlServerConnectionString.txt files of the database and the
// archive folder. Apply writes each (trimmed, one CR LF) under a temporary name with mode 0640 and
// renames it into place, or deletes it for an empty box; the database folder's file is left 0440,
// as it may hold credentials. With every file in place the program ends for a restart; a file
// that could not be written or deleted is named with its reason and the page stays.
#pragma once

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

    static QString FileName() { return QStringLiteral("SqlServerConnectionString.txt"); }

public slots:
    void btnSample_Click();
    void btnApply_Click();

private:
    // "" when the box's file is in place (or gone for an empty box), else
    // the path and the reason.
    QString Store(QPlainTextEdit& box, const QString& folder);
};

}  // namespace zladmin
