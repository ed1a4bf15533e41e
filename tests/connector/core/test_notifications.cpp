// The connector's notices: which kinds write, the list's addresses and the
// sender keyword, the macros in their order, the golden layout of a file,
// and what a bad address or a missing folder does.
#include "support/FailingFile.h"
#include "support/FixtureModes.h"
#include "support/Plantings.h"
#include "support/ZlTest.h"
#include "support/ZoneAndLocale.h"

#include "shared/notices/Notifications.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/process/mdlZLCommonProcess.h"

#include <QDir>
#include <QRegularExpression>
#include "support/paths/TestPaths.h"

using namespace DialNotices;

namespace {

class NotificationsTest : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        ctx().ModuleName = "ZLConnector3";
        ctx().Prog_Dir = path("prog/");
        FixtureModes::Folder(path("prog"));
        FixtureModes::Folder(path("Database/MailOut"));
        state.RovEridEnabled = true;
        state.MailDomain = "example.test";
        state.MailOutDir = path("Database/MailOut/");
        state.Row = {"alice", "orig", "last", "C1", "bob", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};
        state.PagerId = "5551234";
        state.LookupRecipient = [this](const QString& user) -> std::optional<NoticeRecipientRow> {
            lookedUp << user;
            if (!hasUser)
                return std::nullopt;
            return NoticeRecipientRow{"Bob B", "e1", "e2", "e3", "e4"};
        };
    }
    void prog(const QString& name, const QByteArray& data) { writeFile(path("prog/" + name), data); }
    QStringList notices() const
    {
        QStringList out;
        for (const QString& f : QDir(path("Database/MailOut")).entryList(QDir::Files, QDir::Name))
            out << f;
        return out;
    }
    // The notice written for one address, in the order the names were drawn.
    QString noticeText(int index) const
    {
        return QString::fromLatin1(readFile(path("Database/MailOut/" + notices().at(index))));
    }

    NoticeState state;
    bool hasUser = true;
    QStringList lookedUp;
};

TEST_F(NotificationsTest, GoldenFailureNotice)
{
    prog("failurenotifylist.txt", "ops@example.test\r\n");
    prog("failure.mtp",
         "Subject: %ErrorMessage% for %Recipient%\r\n\r\n"
         "%Message%\tfrom %Sender% (%OrigRecipient%/%LastRecipient%) id %RecipientId% via %Carrier%\r\n"
         "Full: %FullName% %Comment1%%Comment2%%Comment3%%Comment4%\r\n"
         "Req: %RequestedDate% %RequestedTime% %RequestedMilitaryTime%\r\n"
         "To %NotifyAddress%\r\n");
    const QStringList written = SendNotifications(state, "Hello", 10, "Recipient record not found");
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(notices(), (QStringList{QFileInfo(written[0]).fileName()}));  // no .tmp left
    QString text = QString::fromLatin1(readFile(written[0]));
    text.replace(QRegularExpression("ZLConnector3\\d{14}\\d+@"), "ZLConnector3<stamp>@");
    text.replace(QRegularExpression("Date: [^\r]*"), "Date: <date>");
    EXPECT_EQ(text, QString::fromLatin1(readFile(ZlTestPaths::SourceDir() + QStringLiteral("/tests/connector/data/failure_notice.golden"))));
    EXPECT_EQ(lookedUp, QStringList{"bob"});
}

TEST_F(NotificationsTest, KindsThatWriteNothing)
{
    for (const char* f : {"successnotifylist.txt", "failurenotifylist.txt", "failovernotifylist.txt"})
        prog(f, "ops@example.test\r\n");
    for (const char* f : {"success.mtp", "failure.mtp", "failover.mtp"})
        prog(f, "Subject: x\r\n\r\nbody");
    state.RovEridEnabled = false;
    for (int kind : {10, 20, 30})
        EXPECT_TRUE(SendNotifications(state, "m", kind, "r").isEmpty());
    state.RovEridEnabled = true;
    EXPECT_TRUE(SendNotifications(state, "m", 15, "r").isEmpty());
    EXPECT_TRUE(notices().isEmpty());
    QFile::remove(path("prog/failover.mtp"));
    EXPECT_TRUE(SendNotifications(state, "m", 20, "r").isEmpty());
    QFile::remove(path("prog/successnotifylist.txt"));
    EXPECT_TRUE(SendNotifications(state, "m", 30, "").isEmpty());
    EXPECT_EQ(SendNotifications(state, "m", 10, "r").size(), 1);
}

TEST_F(NotificationsTest, OneNoticePerListFieldInOrder)
{
    prog("successnotifylist.txt", "a@x.test, b@x.test\r\n%Sender%\r\n%sender%\r\n\r\n");
    prog("success.mtp", "Subject: ok\r\n\r\nfor %NotifyAddress% %ErrorMessage%");
    state.Row.frm = "alice";
    const QStringList written = SendNotifications(state, "m", 30, "ignored");
    // The empty last line holds no address.
    ASSERT_EQ(written.size(), 4);
    const QStringList expected = {"a@x.test", "b@x.test", "alice@example.test", "%sender%"};
    for (int i = 0; i < 4; ++i) {
        const QString text = QString::fromLatin1(readFile(written[i]));
        EXPECT_TRUE(text.contains("\r\nX-TSTo: " + expected[i] + "\r\nTo: " + expected[i] + "\r\n")) << i;
        EXPECT_TRUE(text.endsWith("for " + expected[i] + " %ErrorMessage%\r\n")) << i;  // success keeps it
    }
    // Distinct names and Message-IDs although written within one second.
    QSet<QString> ids;
    for (const QString& w : written)
        ids << QString::fromLatin1(readFile(w)).section("\r\n", 0, 0);
    EXPECT_EQ(ids.size(), 4);

    state.Row.frm = "carol@corp.test";
    const QStringList again = SendNotifications(state, "m", 30, "");
    EXPECT_TRUE(QString::fromLatin1(readFile(again[2])).contains("X-TSTo: carol@corp.test\r\n"));
}

TEST_F(NotificationsTest, MacroOrderCaseAndTabs)
{
    prog("failovernotifylist.txt", "ops@example.test");
    prog("failover.mtp", "Subject: redirect\r\n\r\n[%message%]\t[%RECIPIENT%]");
    // Later steps apply to what %Message% inserted; %Date% is corrected.
    ctx().ServerTimeOffset = 2.0;
    SendNotifications(state, "from %Sender% on %Date%", 20, "x");
    const QString expectedDate = QDate::currentDate().addDays(2).toString("yyyy-MM-dd");
    EXPECT_TRUE(noticeText(0).contains("\r\n\r\n[from alice on " + expectedDate + "]       [bob]\r\n"))
        << noticeText(0).toStdString();
}

TEST_F(NotificationsTest, RecipientWithoutUsersRowKeepsItsMacros)
{
    hasUser = false;
    prog("failurenotifylist.txt", "ops@example.test");
    prog("failure.mtp", "\r\n%Recipient% %FullName% %Comment1% %Comment4% %Carrier%");
    SendNotifications(state, "m", 10, "Carrier retry limit reached");
    EXPECT_TRUE(noticeText(0).endsWith("\r\n%Recipient% %FullName% %Comment1% %Comment4% C1\r\n"));
}

TEST_F(NotificationsTest, TemplateIsCutAt5412Characters)
{
    prog("failurenotifylist.txt", "ops@example.test");
    prog("failure.mtp", "\r\n" + QByteArray(5998, 'x'));
    SendNotifications(state, "m", 10, "r");
    EXPECT_TRUE(noticeText(0).endsWith("From: zephlink@example.test\r\n\r\n" + QString(5410, 'x') + "\r\n"));
}

TEST_F(NotificationsTest, PostmasterAndHeaderSafety)
{
    prog("failurenotifylist.txt", "%Sender%\r\nops@example.test\r\n");
    prog("failure.mtp", "Subject: %Message% %ErrorMessage%\r\n\r\n%Message%");
    state.PostmasterAddress = "postmaster@example.test";
    state.Row.frm = "x@y.test\r\nBcc: victim@z.test";  // no valid address, and a line break
    SendNotifications(state, "line1\r\nBcc: victim@z.test", 10, "r");
    ASSERT_EQ(notices().size(), 1);  // the sender's address is skipped
    const QString text = noticeText(0);
    EXPECT_TRUE(text.contains("X-TSTo: ops@example.test\r\n"));
    EXPECT_TRUE(text.contains("From: postmaster@example.test\r\n"));
    EXPECT_TRUE(text.contains("Subject: line1 Bcc: victim@z.test r\r\n\r\nline1\r\nBcc: victim@z.test\r\n"));
    EXPECT_FALSE(text.left(text.indexOf("\r\n\r\n")).contains("\r\nBcc:"));
}

struct FolderMaker : ErrorReporter {
    QString folder;
    QStringList seen;
    void HandleError(const ZlError& e, const QString& procedureText) override
    {
        seen << QString::number(e.number) + " " + procedureText;
        FixtureModes::Folder(folder);  // the operator fixes it; the step runs again
    }
};

TEST_F(NotificationsTest, MissingMailOutGoesToTheHandlerAndIsRetried)
{
    prog("failurenotifylist.txt", "ops@example.test");
    prog("failure.mtp", "\r\nbody");
    QDir(path("Database/MailOut")).removeRecursively();
    FolderMaker handler;
    handler.folder = path("Database/MailOut");
    SetErrorReporter(&handler);
    const QStringList written = SendNotifications(state, "m", 10, "r");
    SetErrorReporter(nullptr);
    EXPECT_EQ(handler.seen, QStringList{"76 Procedure: SendNotifications"});
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(notices().size(), 1);
}

// The list's addresses get the notices and the template's words are sent as
// ours: what another account could have left at either name (each planting
// of the table) is passed over with its line, and no notice is written; the
// sound pair still writes one.
TEST_F(NotificationsTest, PlantedListsAndTemplatesAreNeverBelieved)
{
    ctx().log_level = 3;
    ctx().log_to_disk = true;
    const QString list = path("prog/failurenotifylist.txt");
    const QString templ = path("prog/failure.mtp");
    const QByteArray listWords = "planted@elsewhere.test\r\n";
    const QByteArray templateWords = "Subject: planted\r\n\r\nplanted words\r\n";
    for (const QString& planted : {list, templ}) {
        for (const Plantings::Planting& p : Plantings::All()) {
            SCOPED_TRACE(p.what);
            SCOPED_TRACE(planted.toStdString());
            ASSERT_TRUE(Plantings::Remove(list));
            ASSERT_TRUE(Plantings::Remove(templ));
            if (planted == list) {
                ASSERT_TRUE(p.plant(list, listWords));
                prog("failure.mtp", templateWords);
            } else {
                prog("failurenotifylist.txt", listWords);
                ASSERT_TRUE(p.plant(templ, templateWords));
            }
            mdlZLErrorLogging::OwnLogQueue().clear();
            EXPECT_TRUE(SendNotifications(state, "Hello", 10, "failed").isEmpty());
            EXPECT_TRUE(notices().isEmpty());
            const QString said = mdlZLErrorLogging::OwnLogQueue().join(QLatin1Char('\n'));
            EXPECT_EQ(said.count(Plantings::Line(p, planted)), 1) << said.toStdString();
        }
    }
    ASSERT_TRUE(Plantings::Remove(list));
    ASSERT_TRUE(Plantings::Remove(templ));
    prog("failurenotifylist.txt", "ops@example.test\r\n");
    prog("failure.mtp", templateWords);
    EXPECT_EQ(SendNotifications(state, "Hello", 10, "failed").size(), 1);
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(noticeText(0).contains("planted words"));
}

struct RecordingReporter : ErrorReporter {
    QStringList seen;
    void HandleError(const ZlError& e, const QString& procedureText) override
    {
        seen << QString::number(e.number) + " " + procedureText;
        throw e;  // no second try: the test has seen the call
    }
};

// A template that stands there and cannot be read (a failing disk) is no
// failure of the notice: the notice carries what was read before the
// failure, nothing when the open or the first read failed, and the handler
// is never called.
TEST_F(NotificationsTest, ATemplateThatCannotBeReadGivesWhatWasReadBeforeTheFailure)
{
    ctx().log_level = 3;
    ctx().log_to_disk = true;
    struct Case {
        const char* what;
        FailingFile::Fails fails;
        QByteArray read;
        QString body;
    } cases[] = {
        {"open fails", FailingFile::Fails::Open, QByteArray(), QString()},
        {"first read fails", FailingFile::Fails::Read, QByteArray(), QString()},
        {"a later read fails", FailingFile::Fails::Read, "Subject: ok\r\n\r\nfor %NotifyAddress% and th",
         "Subject: ok\r\n\r\nfor ops@example.test and th"},
    };
    prog("successnotifylist.txt", "ops@example.test\r\n");
    RecordingReporter handler;
    SetErrorReporter(&handler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("Database/MailOut")).removeRecursively();
        FixtureModes::Folder(path("Database/MailOut"));
        mdlZLErrorLogging::OwnLogQueue().clear();
        const FailingFile templ(path("prog/success.mtp"), c.read, c.fails);
        if (!templ.mounted()) {
            SetErrorReporter(nullptr);
            GTEST_SKIP() << "FUSE cannot be mounted here";
        }
        QStringList written;
        EXPECT_NO_THROW(written = SendNotifications(state, "m", 30, ""));
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(noticeText(0).endsWith("From: zephlink@example.test\r\n" + c.body + "\r\n"))
            << noticeText(0).toStdString();
        EXPECT_EQ(templ.failedReads() > 0, c.fails == FailingFile::Fails::Read);
        EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty()) << mdlZLErrorLogging::OwnLogQueue().join('\n').toStdString();
    }
    SetErrorReporter(nullptr);
    EXPECT_TRUE(handler.seen.isEmpty()) << handler.seen.join(' ').toStdString();
}

// The template is looked at before the list counts as a failure: a list
// that stands there and cannot be read (its open or its first read fails),
// beside a template that is missing, ends the call as a missing list does,
// with nothing written, nothing logged and no call of the handler; beside a
// template that is there, it is the notice's failure, and the handler has it.
TEST_F(NotificationsTest, AListThatCannotBeReadCountsOnlyWhenTheTemplateIsThere)
{
    ctx().log_level = 3;
    ctx().log_to_disk = true;
    RecordingReporter handler;
    SetErrorReporter(&handler);
    for (const FailingFile::Fails fails : {FailingFile::Fails::Open, FailingFile::Fails::Read}) {
        for (const bool withTemplate : {false, true}) {
            SCOPED_TRACE(fails == FailingFile::Fails::Open ? "open fails" : "read fails");
            SCOPED_TRACE(withTemplate ? "template there" : "template missing");
            QFile::remove(path("prog/failure.mtp"));
            if (withTemplate)
                prog("failure.mtp", "Subject: s\r\n\r\nbody\r\n");
            mdlZLErrorLogging::OwnLogQueue().clear();
            handler.seen.clear();
            const FailingFile list(path("prog/failurenotifylist.txt"), QByteArray(), fails);
            if (!list.mounted()) {
                SetErrorReporter(nullptr);
                GTEST_SKIP() << "FUSE cannot be mounted here";
            }
            if (withTemplate) {
                EXPECT_THROW(SendNotifications(state, "m", 10, "why"), ZlError);
                ASSERT_EQ(handler.seen.size(), 1);
                EXPECT_TRUE(handler.seen[0].endsWith(" Procedure: SendNotifications")) << handler.seen[0].toStdString();
            } else {
                QStringList written;
                EXPECT_NO_THROW(written = SendNotifications(state, "m", 10, "why"));
                EXPECT_TRUE(written.isEmpty());
                EXPECT_TRUE(handler.seen.isEmpty()) << handler.seen.join(' ').toStdString();
                EXPECT_TRUE(mdlZLErrorLogging::OwnLogQueue().isEmpty())
                    << mdlZLErrorLogging::OwnLogQueue().join('\n').toStdString();
            }
            EXPECT_TRUE(notices().isEmpty());
        }
    }
    SetErrorReporter(nullptr);
}

}  // namespace
