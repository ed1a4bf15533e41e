/*
 * Builds a one-line description of the running system from the os-release file and uname.
 * WindowsVersionText does the reading and passes the raw strings to three helpers that depend on
 * their arguments alone. Nothing read is kept between calls, so each call asks the system again.
 */
#include "shared/process/mdlZLCommonSystem.h"

#include "shared/files/SystemFiles.h"
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <sys/utsname.h>

namespace mdlZLCommon {

namespace {
QString unquote(QString v)
{
    v = v.trimmed();
    // The size check keeps a lone quote from counting as both opening and closing; mismatched
    // quotes stay, and backslash escapes inside are not undone.
    if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))) && v.endsWith(v[0]))
        v = v.mid(1, v.size() - 2);
    return v;
}
}  // namespace

QString OsReleaseName(const QString& osReleaseText)
{
    QString pretty, name, version;
    for (const QString& line : osReleaseText.split(QLatin1Char('\n'))) {
        const int eq = int(line.indexOf(QLatin1Char('=')));
        // Skips lines without "=" and those with nothing before it; a commented "#NAME=x" passes
        // but its key "#NAME" matches nothing below.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unquote(line.mid(eq + 1));
        if (key == QLatin1String("PRETTY_NAME"))
            pretty = value;
        else if (key == QLatin1String("NAME"))
            name = value;
        else if (key == QLatin1String("VERSION"))
            version = value;
    }
    if (!pretty.isEmpty())
        return pretty;
    if (name.isEmpty())
        return version;
    return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
}

QString MachineBits(const QString& machine)
{
    // The kernel's word size, which is what the old "is this a 64-bit
    // system" question asked.
    static const QStringList wide = {QStringLiteral("x86_64"), QStringLiteral("aarch64"), QStringLiteral("ppc64"),
                                     QStringLiteral("ppc64le"), QStringLiteral("s390x"), QStringLiteral("riscv64"),
                                     QStringLiteral("mips64"), QStringLiteral("sparc64"), QStringLiteral("loongarch64"),
                                     QStringLiteral("alpha"), QStringLiteral("ia64")};
    // The list matters for names that do not end in "64", such as ppc64le, s390x and alpha; i686
    // matches neither test and gives "32-bit".
    return wide.contains(machine) || machine.endsWith(QLatin1String("64")) ? QStringLiteral("64-bit")
                                                                           : QStringLiteral("32-bit");
}

QString KernelVersionNumber(const QString& release)
{
    static const QRegularExpression lead(QStringLiteral("^[0-9]+(\\.[0-9]+)*"));
    return lead.match(release).captured(0);
}

QString WindowsVersionText()
{
    QString name;
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        QByteArray bytes;
        if (SystemFiles::ReadBytes(QString::fromLatin1(file), bytes)) {
            name = OsReleaseName(QString::fromUtf8(bytes));
            // The first readable file decides, even if it yields no name.
            break;
        }
    }
    struct utsname u {};
    // A failed uname also drops the name already found.
    if (::uname(&u) != 0)
        return QStringLiteral("Unknown");
    return name + QLatin1Char(' ') + MachineBits(QString::fromLatin1(u.machine)) + QStringLiteral(" (") +
           KernelVersionNumber(QString::fromLatin1(u.release)) + QLatin1Char(')');
}

}  // namespace mdlZLCommon
