// zlsched: the scheduler, the system's clock and caretaker.
#include "scheduler/mdlZLSched.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    mdlZLSched::Main(argc, argv);
    return app.exec();
}
