#include "shared/notices/InputHandOver.h"

#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QFile>

namespace InputHandOver {

bool WriteDropFileText(const QString& ascPath, const QString& content)
{
    if (QFile::exists(ascPath))
        return false;
    const QString tmp = ascPath.left(ascPath.size() - 4) + QStringLiteral(".tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const QByteArray bytes = content.toUtf8();
    const bool written = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    // QFile::rename never replaces an existing target: a drop file that
    // appeared meanwhile keeps its message.
    if (!written || !QFile::rename(tmp, ascPath)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

bool WriteDropFile(const QString& folder, const QString& name, const QString& recipients, const QString& sender,
                   const QString& text)
{
    return WriteDropFileText(folder + name, recipients + QStringLiteral("\r\n") + sender + QStringLiteral("\r\n") + text);
}

bool WriteTransferEntry(const QString& entry, const QString& to, const QString& from, const QString& message)
{
    const QString key = MessagesKey + QLatin1Char('\\') + entry;
    Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    if (!reg || reg->CreateKey(key) != ERROR_SUCCESS)
        return false;
    bool ok = reg->SetValue(key, RegValue::Dword(QStringLiteral("Ready"), 0)) == ERROR_SUCCESS;
    ok = ok && reg->SetValue(key, RegValue::Sz(QStringLiteral("To"), to)) == ERROR_SUCCESS;
    ok = ok && reg->SetValue(key, RegValue::Sz(QStringLiteral("From"), from)) == ERROR_SUCCESS;
    ok = ok && reg->SetValue(key, RegValue::Sz(QStringLiteral("Message"), message)) == ERROR_SUCCESS;
    ok = ok && reg->SetValue(key, RegValue::Dword(QStringLiteral("Ready"), 1)) == ERROR_SUCCESS;
    return ok;
}

}  // namespace InputHandOver
