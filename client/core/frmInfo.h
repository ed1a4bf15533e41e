// frmInfo: the recipient filter ("Filter Recipients": up to six texts that
// the recipient list's entries must contain; typed "%" and "_" match
// themselves, "*" and "?" stay wildcards) or the information of one
// recipient or group ("Recipient Info", "Group Info") with the way to its
// groups or members. Modal over the send window; it writes nothing.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zlc {

class frmInfo : public ZlDialog {
    Q_OBJECT
public:
    frmInfo();
    void Load() override;

    QLabel lblFullName, lblShortName, lblComment1, lblComment2, lblComment3, lblComment4;
    QLineEdit txtFullName, txtShortName, txtExtra1, txtExtra2, txtExtra3, txtExtra4;
    QPushButton btnGroupMembers;
    QPushButton btnClose;

    static void Register();

public slots:
    void btnGroupMembers_Click();
    void btnClose_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadFilter();
    void LoadInformation();
    void RunFilter();
    QLabel* Label(int n);
    QLineEdit* Extra(int n);
    QString labels_[5];
    bool filterMode_ = false;
};

}  // namespace zlc
