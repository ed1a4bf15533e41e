// A process of another local account that stands in for one of the family's:
// a program of the program folder, started as "nobody" (util-linux's
// setpriv) under a module's name (argv[0], bash's exec -a) with the home in
// its environment, its SIGTERM left to kill it or ignored. Only root may
// start one (CI runs as root); Possible() says whether this machine can.
#pragma once

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

class OtherAccountProcess {
public:
    static bool Possible()
    {
        return ::geteuid() == 0 && ::getpwnam("nobody") &&
               !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
    }

    ~OtherAccountProcess()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(5000);
        }
    }

    // Starts program (a copy of sleep, given its seconds) as nobody; true once
    // the process runs program itself. Every folder on the way to program is
    // opened for nobody to pass (the tests' homes are 0700).
    bool Start(const QString& program, const QString& argv0, const QString& home, bool ignoreTerm)
    {
        OpenTheWay(QFileInfo(program).absolutePath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEPHLINK_HOME"), home);
        p_.setProcessEnvironment(env);
        const QString script = QStringLiteral("%1exec -a \"$0\" \"$@\"").arg(ignoreTerm ? QStringLiteral("trap '' TERM; ") : QString());
        p_.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                             QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                             QStringLiteral("/bin/bash"), QStringLiteral("-c"), script, argv0, program,
                                             QStringLiteral("300")});
        if (!p_.waitForStarted(10000))
            return false;
        const QString exe = QStringLiteral("/proc/%1/exe").arg(p_.processId());
        const QString target = QFileInfo(program).canonicalFilePath();
        return waitFor([&] { return QFile::symLinkTarget(exe) == target; });
    }

    // Every folder on the way to folder (the folder itself too) opened for
    // another account to pass. Only the search bits are added, through
    // chmod(2) on the mode as it stands: QFile::setPermissions knows no
    // sticky bit and would take it off a shared folder on the way (/tmp).
    static void OpenTheWay(const QString& folder)
    {
        for (QString dir = QFileInfo(folder).absoluteFilePath(); dir != QLatin1String("/");
             dir = QFileInfo(dir).absolutePath()) {
            struct stat st {};
            const QByteArray native = QFile::encodeName(dir);
            if (::stat(native.constData(), &st) == 0 && (st.st_mode & 011) != 011)
                ::chmod(native.constData(), (st.st_mode & 07777) | 011);
        }
    }

    qint64 pid() const { return p_.processId(); }
    // Still running: not ended, and no zombie waiting for its parent's look.
    bool Alive() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p_.processId()));
        if (p_.state() == QProcess::NotRunning || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        return close >= 0 && s.mid(close + 2, 1) != "Z";
    }

private:
    QProcess p_;
};

// A step of a test run with the file rights of another account (uid and
// group 4242, a desktop user outside the family's group) for the life of the
// object: this thread's file-system ids are that account's (root's rights
// over files go with them), root's again at its end. Root's supplementary
// groups stay: a folder the step must not enter is closed to its group too.
class OtherAccountStep {
public:
    static constexpr uid_t kAccount = 4242;
    static bool Possible() { return ::geteuid() == 0; }
    OtherAccountStep()
    {
        ::setfsgid(kAccount);
        ::setfsuid(kAccount);
    }
    ~OtherAccountStep()
    {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    OtherAccountStep(const OtherAccountStep&) = delete;
    OtherAccountStep& operator=(const OtherAccountStep&) = delete;
};
