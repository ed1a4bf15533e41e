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
#include <grp.h>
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

// Local accounts and groups made for one test and removed at its end (root
// only; Possible() says whether this machine can): an account with a
// private group of its own name (useradd -U, as user private groups make
// one) or with a given primary group, a group with a member list, and a
// step run as one of the accounts (setpriv with its groups).
class ThrowAwayAccounts {
public:
    static bool Possible()
    {
        if (::geteuid() != 0)
            return false;
        for (const char* tool : {"useradd", "userdel", "groupadd", "groupdel", "setpriv"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty() &&
                QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                    .isEmpty())
                return false;
        return true;
    }

    ~ThrowAwayAccounts()
    {
        for (auto it = users_.crbegin(); it != users_.crend(); ++it)
            tool(QStringLiteral("userdel"), {*it});
        for (auto it = groups_.crbegin(); it != groups_.crend(); ++it)
            tool(QStringLiteral("groupdel"), {*it});
    }

    // A name nobody has, from tag: short enough for any account name.
    static QString FreshName(const QString& tag)
    {
        static int made = 0;
        return QStringLiteral("zl%1%2%3").arg(tag).arg(::getpid()).arg(++made);
    }

    // An account with no home made; primaryGroup empty: a private group of
    // its own name. Empty when it could not be made.
    QString AddUser(const QString& tag, const QString& primaryGroup = QString())
    {
        const QString name = FreshName(tag);
        QStringList args{QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/nonexistent"), QStringLiteral("-s"),
                         QStringLiteral("/usr/sbin/nologin")};
        args << (primaryGroup.isEmpty() ? QStringList{QStringLiteral("-U")} : QStringList{QStringLiteral("-N"), QStringLiteral("-g"), primaryGroup});
        if (!tool(QStringLiteral("useradd"), args << name))
            return QString();
        users_ << name;
        return name;
    }
    // A group whose member list is members; with sameGid another entry of
    // that group's gid (groupadd -o), after it in the group file. Empty when
    // it could not be made.
    QString AddGroup(const QString& tag, const QStringList& members, const QString& sameGid = QString())
    {
        const QString name = FreshName(tag);
        QStringList args{name};
        if (!sameGid.isEmpty()) {
            const struct group* g = ::getgrnam(sameGid.toLocal8Bit().constData());
            if (g == nullptr)
                return QString();
            args = QStringList{QStringLiteral("-o"), QStringLiteral("-g"), QString::number(g->gr_gid), name};
        }
        if (!tool(QStringLiteral("groupadd"), args))
            return QString();
        groups_ << name;
        if (!members.isEmpty() && !tool(QStringLiteral("gpasswd"), {QStringLiteral("-M"), members.join(QLatin1Char(',')), name}))
            return QString();
        return name;
    }

    // program and its words run as user (its primary group and its list's),
    // with env; its exit code (-1 when it did not end normally), its
    // standard output and error.
    struct Step {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    static Step RunAs(const QString& user, const QProcessEnvironment& env, const QString& program, const QStringList& args)
    {
        Step s;
        const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
        if (pw == nullptr)
            return s;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=") + user,
                                                       QStringLiteral("--regid=") + QString::number(pw->pw_gid),
                                                       QStringLiteral("--init-groups"), QStringLiteral("--")}
                                               << program << args);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return s;
        }
        s.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        s.out = p.readAllStandardOutput();
        s.err = p.readAllStandardError();
        return s;
    }

private:
    static bool tool(const QString& name, const QStringList& args)
    {
        QString found = QStandardPaths::findExecutable(name);
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(found, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QStringList users_;
    QStringList groups_;
};
