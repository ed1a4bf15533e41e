/*
 * Declares a process pointer that stays null until Begin allocates and starts it.
 */
#include <QProcess>
class Child {
    void Begin(const QString& program);
    QProcess* child_ = nullptr;
};
