#include "inputs/mail/MailTake.h"

#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/input/TakenNames.h"
#include "shared/log/ErrorGuard.h"
#include "shared/files/mdlZLCommonFiles.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace ZLGMail {

namespace {

bool retried(const std::function<bool()>& step) { return mdlZLCommon::RetryStep(3, 0.5, step); }

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void notQueued(const QString& path, const QString& cause)
{
    Log(kGeneral, kMDM, QStringLiteral("Message not queued, left to be read again (") + cause + QStringLiteral("): ") + path);
}

QString stemOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

qint64 countOf(GMailState& state, const char* procedure, const QString& sql, const QVariantList& params)
{
    return Guarded(procedure, [&] {
        auto rs = state.db->OpenRecordset(sql, 8, true, true, -1, params);
        const qint64 n = rs->Eof() ? 0 : rs->Fields(QStringLiteral("n")).toText().toLongLong();
        mdlDatabase::CloseRecordset(state.db, rs);
        return n;
    });
}

// Every row of one mail carries its transaction number, and the scheduler's
// member rows keep it.
bool queued(GMailState& state, const char* procedure, qint32 transaction)
{
    return countOf(state, procedure,
                   QStringLiteral("SELECT COUNT(*) AS \"n\" FROM \"messages\" WHERE \"station\" = 2 AND \"transaction\" = ?"),
                   {transaction}) > 0;
}

// Back under its own name, or beside it when a new file took that name.
QString giveBackAt(const OwnFolder& folder, const QString& taken, const QString& name, qint32 transaction)
{
    for (const QString& target : {name, stemOf(name) + QLatin1Char('.') + QString::number(transaction) + QStringLiteral(".msg")}) {
        if (OwnFolder::RenameNoReplace(folder.Fd(), taken, folder.Fd(), target) == 0)
            return folder.Path() + target;
        if (errno != EEXIST)
            break;
    }
    return QString();
}

// The claimed copies a take cut short made before its rows went in: the
// mail is read again and claims afresh, so copies no row names go.
void removeUnqueuedCopies(GMailState& state, const OwnFolder& folder, const QString& fileName, const char* procedure)
{
    const QString stem = QRegularExpression::escape(stemOf(fileName));
    const QRegularExpression copy(QStringLiteral("^(") + stem + QStringLiteral("(\\.\\d+)?|") +
                                  QRegularExpression::escape(fileName) + QStringLiteral("\\d+)\\.pro$"));
    for (const QString& name : folder.FileNames()) {
        if (!copy.match(name).hasMatch())
            continue;
        if (countOf(state, procedure, QStringLiteral("SELECT COUNT(*) AS \"n\" FROM \"messages\" WHERE \"mail_file\" = ?"),
                    {name}) > 0)
            continue;
        const bool removed = retried([&] { return folder.Remove(name); });
        Log(kDetail, kMD,
            (removed ? QStringLiteral("Copy of unqueued message removed from MailIn: ")
                     : QStringLiteral("Unable to remove copy of unqueued message: ")) +
                name);
    }
}

}  // namespace

TakenMail::TakenMail(GMailState& state, const MailWork& w)
    : folder_(state.MailInDir), path_(w.path), name_(w.fileName)
{
    // MailIn as the home's rule opens it: one missing, moved away or handed
    // to another account holds no file of ours to take, and a mail file
    // counted as gone with it would come back with the folder and be paged
    // again.
    if (!folder_.IsOpen()) {
        notQueued(path_, folder_.RefusalLine());
        return;
    }
    const QString taken = TakenNames::Of(name_, w.transaction);
    if (OwnFolder::RenameNoReplace(folder_.Fd(), name_, folder_.Fd(), taken) != 0) {
        notQueued(path_, errorText(errno));
        return;
    }
    taken_ = taken;
}

TakenMail::~TakenMail()
{
    if (IsTaken())
        GiveBack();
}

QString TakenMail::Copy(const QString& name) const
{
    QString refusal;
    // A refusal is final: no try mends it.
    const bool copied = retried([&] { return folder_.CopyOwnFile(taken_, name, &refusal) || !refusal.isEmpty(); });
    if (!refusal.isEmpty()) {
        Log(kGeneral, kMDM, refusal);
        return QString();
    }
    return copied ? name : QString();
}

void TakenMail::Queued()
{
    if (!retried([&] { return folder_.Remove(taken_); }))
        Log(kDetail, kMD, QStringLiteral("Error: Unable to delete mail file (") + errorText(errno) + QStringLiteral("): ") +
                              folder_.Path() + taken_);
    taken_.clear();
}

bool TakenMail::GiveBack()
{
    const QString taken = std::exchange(taken_, QString());
    const bool back = OwnFolder::RenameNoReplace(folder_.Fd(), taken, folder_.Fd(), name_) == 0;
    if (!back)
        Log(kDetail, kMD, QStringLiteral("Unable to return taken file: ") + folder_.Path() + taken);
    return back;
}

bool SettleTakenMail(GMailState& state, const char* procedure)
{
    const OwnFolder folder(state.MailInDir);
    if (!folder.IsOpen())
        return false;
    TakenNames::Settling s;
    s.folder = folder.Path();
    s.queued = [&](const TakenNames::Taken& t) { return queued(state, procedure, t.transaction); };
    s.remove = [&](const TakenNames::Taken& t) { retried([&] { return folder.Remove(t.name); }); };
    s.giveBack = [&](const TakenNames::Taken& t) {
        removeUnqueuedCopies(state, folder, t.sourceName, procedure);
        return giveBackAt(folder, t.name, t.sourceName, t.transaction);
    };
    s.log = [](const QString& line) { Log(kDetail, kMD, line); };
    TakenNames::Settle(folder.FileNames(), s);
    return true;
}

}  // namespace ZLGMail
