// The frame of the read-only status pages: a column of labelled boxes that
// only show values, a Refresh button as the default button, and a guarded
// read (a failure goes to the reporter with the page's procedure text and
// runs again). The load places the page and runs the page's first read.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

class RecordSet;

namespace zladmin {

class StatusPage : public ZlForm {
    Q_OBJECT
public:
    StatusPage(const QString& formName, const QString& caption, QWidget* parent);
    void Load() override;
    // The page's read; the load and Refresh run it.
    virtual void RefreshStatus() = 0;

protected:
    // A label and a box that shows values only, at (row, column pair).
    void AddBox(QLineEdit& box, const char* name, const QString& label, int row, int pair = 0);
    // The Refresh button below the boxes, the default button.
    void AddRefresh(QPushButton& button, const char* name, int row, int pairs = 1);
    // The statement's rows (read-only, forward-only), under the guard.
    std::unique_ptr<RecordSet> Read(const QString& sql, const char* procedure);

    QGridLayout grid;
};

}  // namespace zladmin
