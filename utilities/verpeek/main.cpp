// verpeek: lists the programs and libraries of the current folder with their
// versions, read from each file's version note or resource, never by
// running it.
#include "utilities/verpeek/frmMain.h"

#include <QApplication>

#include "shared/forms/ZlApplication.h"
#include "shared/process/ProgramUsage.h"

int main(int argc, char** argv)
{
    ZlStartProcess();
    ProgramUsage::AnswerNoArguments(argc, argv, QStringLiteral("usage: verpeek\nLists the programs and libraries of the current folder with their versions (a desktop program).\n"));
    if (ZlRefusedForNoDisplay("verpeek: no display\n"))
        return 1;
    QApplication app(argc, argv);
    return frmMain::Run();
}
