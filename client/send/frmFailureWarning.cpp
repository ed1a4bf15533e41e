#include "client/send/frmFailureWarning.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QVBoxLayout>

namespace zlc {

frmFailureWarning::frmFailureWarning() : ZlDialog(QStringLiteral("frmFailureWarning"))
{
    setWindowTitle(QStringLiteral("Quillcast Pro Warning"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setStyleSheet(QStringLiteral("zlc--frmFailureWarning { background: red; } QLabel { background: red; }"));
    Label1.setText(QStringLiteral("WARNING"));
    Label2.setText(QStringLiteral("One or more messages have failed"));
    for (auto [label, size] : {std::pair{&Label1, 13.5}, std::pair{&Label2, 12.0}}) {
        QFont f = label->font();
        f.setBold(true);
        f.setPointSizeF(size);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
    }
    btnOK.setObjectName(QStringLiteral("btnOK"));
    btnOK.setText(QStringLiteral("OK"));
    auto* box = new QVBoxLayout(this);  // owned by the dialog
    box->addWidget(&Label1);
    box->addWidget(&Label2);
    box->addWidget(&btnOK, 0, Qt::AlignCenter);
    setDefaultButton(&btnOK);
    connect(&btnOK, &QPushButton::clicked, this, &frmFailureWarning::btnOK_Click);
}

void frmFailureWarning::Load() { mdlZLCommon::CenterForm(this); }

void frmFailureWarning::btnOK_Click()
{
    int Cancel = 0;
    Form_Unload(Cancel);
    Unload(QDialog::Accepted);
}

void frmFailureWarning::Form_Unload(int& Cancel)
{
    (void)Cancel;
    if (send_form* send = QCNet::SendForm) {
        send->SuppressFailureWarning = true;
        send->update_counters();
        send->SuppressFailureWarning = false;
    }
}

}  // namespace zlc
