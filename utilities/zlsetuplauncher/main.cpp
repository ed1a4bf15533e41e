// zlsetuplauncher: the first window of an installation medium; it offers the
// four installers that lie beside it and starts the one chosen.
#include "utilities/zlsetuplauncher/frmZLSetup.h"

#include <QApplication>

#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: zlsetuplauncher\nThe first window of an installation medium: offers the installers beside it (a desktop program).\n"));
    if (ZlRefusedForNoDisplay("zlsetuplauncher: no display\n"))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Zephlink Setup"));
    frmZLSetup form;
    form.show();
    return app.exec();
}
