#include "connector/core/OutcomeJournal.h"

#include "shared/db/DBObject.h"
#include "shared/files/KeptFile.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>

namespace {

constexpr quint32 kMagic = 0x5a4c4f31;  // "ZLO1"

// Only the outcome updates the run writes are replayed: a damaged or foreign
// file must not run anything else against the database.
bool outcomeStatement(const QString& sql)
{
    for (const char* head : {"UPDATE \"messages\" SET ", "UPDATE \"users\" SET ", "UPDATE \"carriers\" SET "})
        if (sql.startsWith(QLatin1String(head)))
            return true;
    return false;
}

}  // namespace

void OutcomeJournal::SetFile(const QString& file)
{
    if (file == file_)
        return;
    file_ = file;
    loaded_ = false;
    kept_.clear();
    inHand_.reset();
    unsaved_ = false;
}

void OutcomeJournal::load()
{
    if (loaded_)
        return;
    kept_.clear();
    QFile in(file_);
    if (file_.isEmpty() || !in.exists()) {
        loaded_ = true;
        return;
    }
    if (!in.open(QIODevice::ReadOnly))
        throw ZlError::fromErrno(errno, file_);
    QDataStream s(&in);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    qint32 count = 0;
    s >> magic >> count;
    QList<Kept> read;
    for (qint32 i = 0; magic == kMagic && i < count && s.status() == QDataStream::Ok; ++i) {
        Kept k;
        qint32 n = 0;
        s >> k.messageId >> n;
        for (qint32 j = 0; j < n && s.status() == QDataStream::Ok; ++j) {
            Statement st;
            s >> st.sql >> st.params;
            if (outcomeStatement(st.sql))
                k.statements << st;
        }
        if (s.status() == QDataStream::Ok)
            read << k;
    }
    const bool whole = magic == kMagic && s.status() == QDataStream::Ok && s.atEnd();
    in.close();
    if (!whole) {
        // Not this program's file, or damaged: kept for a person to look at,
        // beside any set aside before, and never replaced by the next save.
        // The outcomes read whole before the damage are still owed.
        KeptFile::SetAside(file_);
        mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Kept outcomes file not readable: ") + file_);
    }
    kept_ = read;
    loaded_ = true;
    if (!whole && !kept_.isEmpty())
        save();
}

void OutcomeJournal::save()
{
    if (kept_.isEmpty()) {
        QFile::remove(file_);
        unsaved_ = false;
        return;
    }
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << kMagic << qint32(kept_.size());
    for (const Kept& k : kept_) {
        s << k.messageId << qint32(k.statements.size());
        for (const Statement& st : k.statements)
            s << st.sql << st.params;
    }
    // The kept outcome stands in for a durable commit: on the disk before
    // the run goes on.
    KeptFile::Save(file_, bytes);
    unsaved_ = false;
}

void OutcomeJournal::logKept(qint32 messageId)
{
    mdlZLErrorLogging::LogEvent(QStringLiteral("general"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                QStringLiteral("Database locked: outcome of message ") + QString::number(messageId) +
                                    QStringLiteral(" kept until it can be written"));
}

bool OutcomeJournal::Pending()
{
    load();
    return !kept_.isEmpty();
}

QString OutcomeJournal::NotKeptCondition()
{
    load();
    QStringList ids;
    for (const Kept& k : kept_)
        ids << QString::number(k.messageId);
    // A row whose outcome could not even be kept is still not free.
    if (inHand_)
        ids << QString::number(inHand_->messageId);
    if (ids.isEmpty())
        return QString();
    return QStringLiteral(" AND \"message_id\" NOT IN (") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

bool OutcomeJournal::Write(DBObject& db, qint32 messageId, const QList<Statement>& statements, int deadlineMs,
                           const std::function<bool()>& stopAsked)
{
    load();
    // In hand from here until it commits: a closing that comes in the
    // waits below (they let events run) keeps it rather than losing it.
    inHand_ = Kept{messageId, statements};
    // Outcomes go to the database in the order they were reached.
    if (kept_.isEmpty() || Flush(db, deadlineMs, stopAsked)) {
        const bool written = db.TransactionUntil(
            [&] {
                for (const Statement& st : statements)
                    db.Execute(st.sql, -1, st.params);
            },
            QDeadlineTimer(deadlineMs), stopAsked, [this] { inHand_.reset(); });
        if (written)
            return true;
    }
    kept_ << *inHand_;
    inHand_.reset();
    save();
    logKept(messageId);
    return false;
}

bool OutcomeJournal::Flush(DBObject& db, int deadlineMs, const std::function<bool()>& stopAsked)
{
    load();
    const QDeadlineTimer deadline(deadlineMs);
    while (!kept_.isEmpty()) {
        const Kept k = kept_.first();
        // Out of the list the moment it commits; the file follows at once,
        // or at the closing should one come first.
        const bool written = db.TransactionUntil(
            [&] {
                for (const Statement& st : k.statements)
                    db.Execute(st.sql, -1, st.params);
            },
            deadline, stopAsked,
            [this] {
                kept_.removeFirst();
                unsaved_ = true;
            });
        if (!written)
            return false;
        save();
        mdlZLErrorLogging::LogEvent(QStringLiteral("detail"), QStringLiteral("monitor/disk"), QStringLiteral("general"),
                                    QStringLiteral("Kept outcome of message ") + QString::number(k.messageId) +
                                        QStringLiteral(" written"));
    }
    return true;
}

bool OutcomeJournal::KeepAtClosing()
{
    if (inHand_) {
        const qint32 id = inHand_->messageId;
        kept_ << *inHand_;
        inHand_.reset();
        save();
        logKept(id);
    } else if (unsaved_) {
        save();
    }
    return !kept_.isEmpty();
}
