#include "app/Child.h"
// The child is declared in the header and started here.
void Child::Begin(const QString& program)
{
    child_ = new QProcess;
    child_->start(program, {});  // fails: a QProcess start
}
