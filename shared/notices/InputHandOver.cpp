/*
 * Hands messages over in two ways, as a file placed in a folder or as a registry key with four
 * values, and both make the message complete before it is marked as ready. The file writers all
 * end in the byte version of WriteDropFileText, where a failed step removes the temporary file and
 * goes through Fail. The two registry writers set the same values but differ in locking: one makes
 * a separate store call per value, the other does everything inside a single Update.
 */
#include "shared/notices/InputHandOver.h"

#include "shared/files/OutsideFiles.h"
#include "shared/files/WriteAll.h"
#include "shared/registry/Registry.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace InputHandOver {

namespace {

// Returns false in every case, so a failing step can report and leave in one statement; a null
// fault just drops the details.
bool Fail(DropFileFault* fault, DropFileFault::Step step, int error, const QString& what)
{
    if (fault)
        *fault = {step, error, what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))};
    return false;
}

}  // namespace

bool WriteDropFileText(const QString& ascPath, const QByteArray& bytes, const QString& tempEnding, DropFileFault* fault)
{
    // An early look that saves writing a file for nothing; the name can still be taken afterwards,
    // which PlaceNoReplace settles.
    if (QFile::exists(ascPath))
        return Fail(fault, DropFileFault::Taken, EEXIST, QStringLiteral("Drop file exists ") + ascPath);
    // Cuts four characters without checking them: "in/a1.asc" gives "in/a1.tmp".
    const QString tmp = ascPath.left(ascPath.size() - 4) + tempEnding;
    const int fd = OutsideFiles::CreateNew(tmp, 0666);
    if (fd < 0)
        return Fail(fault, DropFileFault::Create, errno, QStringLiteral("Unable to create ") + tmp);
    // errno is kept at once because close may change it; close runs even after a failed write, and
    // its own error counts only if the write succeeded.
    int writeError = WriteAll(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && !writeError)
        writeError = errno;
    if (writeError) {
        OutsideFiles::Remove(tmp);
        return Fail(fault, DropFileFault::Write, writeError, QStringLiteral("Unable to write ") + tmp);
    }
    // rename(2) would replace a drop file that appeared meanwhile, and with
    // it a waiting message.
    if (!OutsideFiles::PlaceNoReplace(tmp, ascPath)) {
        // Saved before Remove, which may set errno itself.
        const int err = errno;
        OutsideFiles::Remove(tmp);
        return Fail(fault, DropFileFault::Rename, err, QStringLiteral("Unable to rename ") + tmp + QStringLiteral(" to ") + ascPath);
    }
    // Clears what an earlier call left in a reused fault.
    if (fault)
        *fault = {};
    return true;
}

bool WriteDropFileText(const QString& ascPath, const QString& content, const QString& tempEnding, DropFileFault* fault)
{
    return WriteDropFileText(ascPath, content.toUtf8(), tempEnding, fault);
}

bool WriteDropFile(const QString& folder, const QString& name, const QString& recipients, const QString& sender,
                   const QString& text)
{
    // Plain joining, so folder must bring its own trailing slash.
    return WriteDropFileText(folder + name, recipients + QStringLiteral("\r\n") + sender + QStringLiteral("\r\n") + text);
}

bool WriteTransferEntry(const QString& entry, const QString& to, const QString& from, const QString& message)
{
    const QString key = MessagesKey + QLatin1Char('\\') + entry;
    Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    if (!reg || reg->CreateKey(key) != ERROR_SUCCESS)
        return false;
    // Ready drops to 0 first and the chain stops at the first failure, so a half-written entry
    // never reaches Ready 1.
    bool ok = reg->SetValue(key, RegValue::Dword(QStringLiteral("Ready"), 0)) == ERROR_SUCCESS;
    ok = ok && reg->SetValue(key, RegValue::Sz(QStringLiteral("To"), to)) == ERROR_SUCCESS;
    ok = ok && reg->SetValue(key, RegValue::Sz(QStringLiteral("From"), from)) == ERROR_SUCCESS;
    ok = ok && reg->SetValue(key, RegValue::Sz(QStringLiteral("Message"), message)) == ERROR_SUCCESS;
    ok = ok && reg->SetValue(key, RegValue::Dword(QStringLiteral("Ready"), 1)) == ERROR_SUCCESS;
    return ok;
}

qint32 WriteNewTransferEntry(const QString& entry, const QString& to, const QString& from, const QString& message,
                             QString* reason)
{
    constexpr qint32 kAlreadyExists = 183;
    const QString key = MessagesKey + QLatin1Char('\\') + entry;
    Registry* reg = Registry::ForRoot(HKEY_LOCAL_MACHINE);
    if (!reg) {
        if (reason)
            *reason = QStringLiteral("no machine registry");
        return ERROR_INVALID_HANDLE;
    }
    const qint32 rc = reg->Update([&](RegTree& tree) -> qint32 {
        // Tested inside the update, so no other writer can slip in between test and creation.
        if (tree.hasKey(key))
            return kAlreadyExists;
        RegTree::Key* k = tree.createKey(key);
        if (!k)
            return ERROR_INVALID_PARAMETER;
        RegTree::setValue(*k, RegValue::Dword(QStringLiteral("Ready"), 0));
        RegTree::setValue(*k, RegValue::Sz(QStringLiteral("To"), to));
        RegTree::setValue(*k, RegValue::Sz(QStringLiteral("From"), from));
        RegTree::setValue(*k, RegValue::Sz(QStringLiteral("Message"), message));
        RegTree::setValue(*k, RegValue::Dword(QStringLiteral("Ready"), 1));
        return ERROR_SUCCESS;
    });
    // Filled on success too, so callers must judge by the returned code.
    if (reason)
        *reason = rc == kAlreadyExists ? QStringLiteral("the entry exists") : reg->lastError();
    return rc;
}

}  // namespace InputHandOver
