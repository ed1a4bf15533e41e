// zlgascii: the ASCII interface, the entry of drop files, watched files and
// the desktop hand-over into the queue.
#include "inputs/ascii/mdlZLGAscii.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    mdlZLGAscii::Main();
    return app.exec();
}
