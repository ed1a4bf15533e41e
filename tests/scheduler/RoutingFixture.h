// Fixture of the routing and assignment tests: a full schema made by the
// database creation on each engine, a fake clock (local and corrected time,
// a monotonic count that can advance per reading), the scheduler's routing
// object over it, a main window for the monitor datagrams, and helpers that
// insert users, groups and queue rows and read them back.
#pragma once

#include "support/DbTest.h"
#include "support/FixtureModes.h"
#include "support/ThrowingReporter.h"
#include "support/UdpCatcher.h"
#include "support/ZoneAndLocale.h"

#include "database/DatabaseCreation.h"
#include "scheduler/SchedRouting.h"
#include "shared/db/DBObject.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/ProcessContext.h"
#include "shared/db/RecordSet.h"
#include "shared/registry/Registry.h"
#include "shared/forms/ZlMainForm.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/registry/mdlZLRegistry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <memory>

// Time stands still here until a test changes the fields; only the monotonic count can move by
// itself, through msPerReading.
struct FakeClock {
    QDateTime local = QDateTime(QDate(2024, 5, 13), QTime(10, 0, 0));  // a Monday
    // Sets the corrected time apart from the local one: with 3600, local 10:00 reads as 11:00
    // corrected.
    qint64 correctedOffsetSecs = 0;
    qint64 ms = 0;
    qint64 msPerReading = 0;  // added after every monotonic reading
    int readings = 0;
    QDateTime corrected() const { return local.addSecs(correctedOffsetSecs); }
    // The three functions hold this object's address, so a change to a field shows at the next
    // reading. The FakeClock must therefore outlive the returned Clock and stay where it is.
    SchedRouting::Clock clock()
    {
        SchedRouting::Clock c;
        c.LocalNow = [this] { return local; };
        c.CorrectedNow = [this] { return corrected(); };
        // Returns the count before the step is added: with ms 0 and msPerReading 5, three readings
        // give 0, 5 and 10, and ms is then 15.
        c.ElapsedMs = [this] {
            ++readings;
            const qint64 now = ms;
            ms += msPerReading;
            return now;
        };
        return c;
    }
};

// SetUp builds reporter, form, database and routing object in that order, and TearDown takes them
// down from the routing object back. Tests insert rows, drive routing(), then check the rows, the
// log queue, gui_ and the mail folders.
class RoutingTest : public DbTest {
protected:
    // Empty because SetUp gets its tables from CreateNewDatabase.
    void createTables() override {}
    void SetUp() override
    {
        DbTest::SetUp();
        // Set before the database is made, so errors reported during its creation reach this
        // reporter too.
        SetErrorReporter(&reporter_);
        mdlZLErrorLogging::ResetModuleState();
        form_ = std::make_unique<ZlMainForm>(QStringLiteral("frmZLSched"));
        form_->tmrLog.stop();
        ctx().ModuleName = QStringLiteral("ZLSched");
        ctx().MainFormIndex = FormIndex(QStringLiteral("frmZLSched"));
        ctx().log_to_disk = true;
        ctx().log_level = 3;
        ctx().Log_Dir = home() + QStringLiteral("/Logs/");
        mdlZLErrorLogging::InitLogQueues();
        prepareCreation();
        db_ = std::make_unique<DBObject>();
        // A failure here leaves SetUp at once with routing_ still null; the test body is then
        // skipped, and TearDown copes because resetting an empty pointer does nothing.
        ASSERT_TRUE(CreateNewDatabase(*db_));
        // Empties the four tables whatever the creation put there, so counts and lookups see only
        // the rows a test adds.
        exec(QStringLiteral("DELETE FROM \"users\""));
        exec(QStringLiteral("DELETE FROM \"groups\""));
        exec(QStringLiteral("DELETE FROM \"carriers\""));
        exec(QStringLiteral("DELETE FROM \"messages\""));
        ctx().Prog_Dir = path(QStringLiteral("prog/"));
        FixtureModes::Folder(path(QStringLiteral("prog")));
        FixtureModes::Folder(dbDir() + QStringLiteral("MailIn"));
        FixtureModes::Folder(dbDir() + QStringLiteral("MailOut"));
        routing_ = std::make_unique<SchedRouting>(*db_, clock_.clock());
        routing_->retry_interval = 10;
        routing_->roverid_enabled = true;
        routing_->Domain = QStringLiteral("example.test");
        routing_->Postmaster = QStringLiteral("postmaster@example.test");
        routing_->rizedavi_path = path(QStringLiteral("ascii/"));
        // Collects each call as one text, "level|dest|event|text", for comparison in a single
        // step.
        routing_->GUILogIt = [this](const QString& level, const QString& dest, const QString& event,
                                    const QString& text) { gui_ << (level + "|" + dest + "|" + event + "|" + text); };
    }
    void TearDown() override
    {
        // The routing object was built over *db_, so it goes before the database. The reporter is
        // unset while reporter_ still exists.
        routing_.reset();
        db_.reset();
        form_.reset();
        SetErrorReporter(nullptr);
        mdlZLErrorLogging::ResetModuleState();
        DbTest::TearDown();
    }

    DBObject& db() { return *db_; }
    SchedRouting& routing() { return *routing_; }

    void exec(const QString& sql, const QVariantList& params = {}) { db_->Execute(sql, -1, params); }
    // Gives the first field of the first row. Null means either no row or a NULL in that field,
    // and callers cannot tell the two apart.
    VbValue value(const QString& sql, const QVariantList& params = {})
    {
        auto rs = db_->OpenRecordset(sql, 8, true, true, -1, params);
        return rs->Eof() ? VbValue::Null() : rs->Fields(0);
    }
    // The condition is pasted into the SQL as it stands; values for its question marks go into
    // params. A result that is no number comes back as -1, which no real count can be.
    qint32 count(const QString& where = QStringLiteral("1 = 1"), const QVariantList& params = {})
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE ") + where, params).toCLng().value_or(-1);
    }
    static QString dt(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    // A time without a day is written on 1899-12-30, day zero of OLE dates: 08:30 becomes
    // "1899-12-30 08:30:00".
    static QString tod(const QTime& t) { return QStringLiteral("1899-12-30 ") + t.toString(QStringLiteral("HH:mm:ss")); }

    // A users row; extra holds "column=value" pairs (TRUE/FALSE, numbers or
    // quoted texts as SQL).
    void addUser(const QString& user, const QString& carrier, const QStringList& extra = {})
    {
        QStringList cols{QStringLiteral("\"user\""), QStringLiteral("\"carrier\"")};
        QStringList vals{QStringLiteral("?"), QStringLiteral("?")};
        for (const QString& e : extra) {
            // Only the first equals sign separates, so "a=b=c" sets column a to b=c. The value
            // goes in as raw SQL, and texts must bring their own quotes. Naming user or carrier in
            // extra would list that column twice.
            cols << QLatin1Char('"') + e.section(QLatin1Char('='), 0, 0) + QLatin1Char('"');
            vals << e.section(QLatin1Char('='), 1);
        }
        exec(QStringLiteral("INSERT INTO \"users\" (%1) VALUES (%2)").arg(cols.join(", "), vals.join(", ")),
             {user, carrier});
    }
    void addGroup(const QString& group, const QStringList& members, const QString& carrier = QStringLiteral("gc"),
                  const QStringList& extra = {})
    {
        // A group is itself a users row with its group column TRUE, plus one groups row per
        // member. The members' own users rows are not made here; add them with addUser where a
        // test needs them.
        addUser(group, carrier, QStringList{QStringLiteral("group=TRUE")} + extra);
        for (const QString& m : members)
            exec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES (?, ?)"), {group, m});
    }
    // A queue row due a minute ago; extra as for addUser. Returns its id.
    qint32 addMessage(const QString& user, const QStringList& extra = {})
    {
        QStringList cols{QStringLiteral("\"user\""), QStringLiteral("\"date_time_requested\""),
                         QStringLiteral("\"frm\""), QStringLiteral("\"message\"")};
        QStringList vals{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("'bob'"),
                         QStringLiteral("'Server down'")};
        // In the order of the two question marks that open vals. The due time follows the
        // corrected clock, not the local one.
        QVariantList params{user, dt(clock_.corrected().addSecs(-60))};
        for (const QString& e : extra) {
            const QString col = e.section(QLatin1Char('='), 0, 0);
            // A column that already has a default must not appear twice in the INSERT. With
            // "frm='amy'", frm is found at 2, it and its 'bob' are removed, and the new pair is
            // appended at the end.
            const int at = cols.indexOf(QLatin1Char('"') + col + QLatin1Char('"'));
            if (at >= 0) {
                if (at < 2)
                    params.removeAt(at);
                cols.removeAt(at);
                vals.removeAt(at);
            }
            cols << QLatin1Char('"') + col + QLatin1Char('"');
            vals << e.section(QLatin1Char('='), 1);
        }
        exec(QStringLiteral("INSERT INTO \"messages\" (%1) VALUES (%2)").arg(cols.join(", "), vals.join(", ")),
             params);
        // This is the new row's id as long as ids rise and nothing else inserts between the two
        // statements.
        return value(QStringLiteral("SELECT MAX(\"message_id\") FROM \"messages\"")).toCLng().value_or(-1);
    }
    VbValue field(qint32 id, const QString& column)
    {
        return value(QStringLiteral("SELECT \"%1\" FROM \"messages\" WHERE \"message_id\" = ?").arg(column), {id});
    }
    QString text(qint32 id, const QString& column) { return field(id, column).toText(); }
    // A NULL or a missing row reads as false, so false alone does not prove that the row exists.
    bool flag(qint32 id, const QString& column) { return field(id, column).toCBool().value_or(false); }
    // -99 stands for NULL, a missing row or a value that is no number.
    qint32 number(qint32 id, const QString& column) { return field(id, column).toCLng().value_or(-99); }
    // Rows of a recipient, oldest first.
    QList<qint32> rowsOf(const QString& user)
    {
        QList<qint32> out;
        auto rs = db_->OpenRecordset(
            QStringLiteral("SELECT \"message_id\" FROM \"messages\" WHERE \"user\" = ? ORDER BY \"message_id\""), 8,
            true, true, -1, {user});
        for (; !rs->Eof(); rs->MoveNext())
            out << rs->Fields(0).toCLng().value_or(-1);
        return out;
    }

    // The scheduler's disk lines without their date.
    QStringList log() const
    {
        QStringList out;
        // Cuts at the first double space and keeps later ones: "a  b  c" gives "b  c". A line
        // without a double space becomes empty.
        for (const QString& l : mdlZLErrorLogging::OwnLogQueue())
            out << l.section(QStringLiteral("  "), 1);
        return out;
    }
    // Needs the whole line to match after the cut; loggedStart() takes a prefix, for lines whose
    // end varies.
    bool logged(const QString& line) const { return log().contains(line); }
    bool loggedStart(const QString& start) const
    {
        for (const QString& l : log())
            if (l.startsWith(start))
                return true;
        return false;
    }
    // Empties the very queue log() reads, so a check after it sees only what was logged since.
    void clearLog() { mdlZLErrorLogging::OwnLogQueue().clear(); }
    QStringList mailOut() const
    {
        // Sorted by name, so an index into the list does not depend on the order the disk returns.
        return QDir(dbDir() + QStringLiteral("MailOut")).entryList(QDir::Files, QDir::Name);
    }
    QStringList mailIn() const { return QDir(dbDir() + QStringLiteral("MailIn")).entryList(QDir::Files, QDir::Name); }
    QString mailOutText(const QString& name) const
    {
        // Latin-1 maps each byte to one character, so no byte is lost or merged in the comparison.
        return QString::fromLatin1(readFile(dbDir() + QStringLiteral("MailOut/") + name));
    }
    void setForwardThrough(const QString& recipient)
    {
        // The key is created first so that the value has a place to go.
        mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
        mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("Forward_Through_Recipient"),
                                VbValue(recipient), REG_SZ);
    }
    // Writes into the folder SetUp made and set as Prog_Dir; call it before the step that is to
    // read the files.
    void failureNotices(const QByteArray& list, const QByteArray& templ)
    {
        writeFile(path(QStringLiteral("prog/failurenotifylist.txt")), list);
        writeFile(path(QStringLiteral("prog/failure.mtp")), templ);
    }

    // Declared ahead of routing_ and so destroyed after it, which the clock functions holding its
    // address depend on.
    FakeClock clock_;
    QStringList gui_;

private:
    ThrowingReporter reporter_;
    std::unique_ptr<ZlMainForm> form_;
    std::unique_ptr<DBObject> db_;
    std::unique_ptr<SchedRouting> routing_;
};
