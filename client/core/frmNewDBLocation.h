// "Server Database": asks for another database folder when the one set holds
// no database, cannot be reached or is of another version. Apply checks the
// folder (at most 80 characters with its closing "/"), saves it and lets
// start-up offer the window again; Cancel changes nothing.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zlc {

class frmNewDBLocation : public ZlDialog {
    Q_OBJECT
public:
    frmNewDBLocation();
    void Load() override;

    QLabel lblDescription;
    QLabel Label1;
    QLabel Label4;
    QLineEdit datadir;
    QPushButton Command1;
    QPushButton apply;
    QPushButton bye;

public slots:
    void datadir_LostFocus();
    void Command1_Click();
    void apply_Click();
    void bye_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zlc
