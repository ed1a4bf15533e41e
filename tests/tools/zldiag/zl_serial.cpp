// zldiag serial: open COM port N, optionally write and read, close.
//   zldiag serial --port N --settings S [--write T] [--read] [--wait-ms W]
// Prints "written N" and "read N <text>" (control characters as <code>), or
// "error <code> <function>: <message>" with exit status 1.
#include "ZlDiag.h"

#include "shared/serial/modCOMM.h"
#include "tests/support/Wait.h"


#include <cstdio>

namespace {

QString cleaned(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c.unicode() < 32 || c.unicode() == 127)
            out += QStringLiteral("<%1>").arg(c.unicode());
        else
            out += c;
    }
    return out;
}

int fail()
{
    const modCOMM::CommLastError& e = modCOMM::LastError();
    std::printf("error %d %s: %s\n", e.Code, e.Function.toUtf8().constData(), e.Message.toUtf8().constData());
    return 1;
}

int serialCommand(const zldiag::Args& a)
{
    const int port = a.opt(QStringLiteral("port"), QStringLiteral("1")).toInt();
    if (modCOMM::CommOpen(qint16(port), QStringLiteral("COM%1").arg(port), a.opt(QStringLiteral("settings"))) != 0) {
        const int rc = fail();
        modCOMM::CommClose(qint16(port));
        return rc;
    }
    int rc = 0;
    if (a.has(QStringLiteral("write"))) {
        const qint32 n = modCOMM::CommWrite(qint16(port), a.opt(QStringLiteral("write")));
        if (n < 0)
            rc = fail();
        else
            std::printf("written %d\n", n);
    }
    if (rc == 0 && a.has(QStringLiteral("read"))) {
        // The answer may take a moment: look until something arrives.
        QString data;
        qint32 n = 0;
        waitFor([&] { return (n = modCOMM::CommRead(qint16(port), data, 1000)) != 0; },
                a.opt(QStringLiteral("wait-ms"), QStringLiteral("5000")).toInt());
        if (n < 0)
            rc = fail();
        else
            std::printf("read %d %s\n", n, cleaned(data).toUtf8().constData());
    }
    std::fflush(stdout);
    modCOMM::CommClose(qint16(port));
    return rc;
}

}  // namespace

ZLDIAG_COMMAND("serial", serialCommand);
