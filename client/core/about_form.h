// "About Zephlink Client": the logo, the program's version and its database folder;
// OK closes it, and its closing turns the send window back on.
#pragma once

#include "shared/widgets/ZlForm.h"
#include "imaging/widgets/ZlImage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zlc {

class about_form : public ZlDialog {
    Q_OBJECT
public:
    about_form();
    void Load() override;

    ZlImage Image1;  // the logo zephlink.gif of the program folder
    QLabel lblVersion;
    QPlainTextEdit txtInfo;
    QPushButton Command1;

    // Registers the window's opener under its name.
    static void Register();

protected:
    void Form_Unload(int& Cancel) override;
};

}  // namespace zlc
