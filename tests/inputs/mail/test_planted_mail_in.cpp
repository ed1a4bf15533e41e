// A MailIn file another account put there while MailIn was open to it (a
// file of its own, a second name of a file it chose, one the group may
// write) is no mail of the mail server's: both passes page none of them,
// leave each where it is and say so once a run, with the line that names
// it; the mail server's own file beside them is paged.
#include "MailTest.h"

#include "inputs/mail/AltMailPass.h"
#include "support/TrustedFolder.h"

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test starts from the one user added here, so a row in the queue can only come from a file
// the test itself put in MailIn.
class PlantedMailIn : public MailTest {
protected:
    void SetUp() override
    {
        MailTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // user would be added to a fixture that was never finished.
        if (HasFatalFailure())
            return;
        addJsmith();
    }
};

TEST_P(PlantedMailIn, BothPassesPageOnlyTheMailServersOwnFiles)
{
    const QByteArray mail = "From: a@b.example\r\nSubject: planted\r\n\r\nt\r\n";
    // The tag goes into the file's name, why is the reason expected in the log line, and plant
    // makes the file at a full path. A plant returns nothing because the ASSERT macros leave a
    // function with a bare return.
    struct Kind {
        const char* tag;
        const char* why;
        std::function<void(const QString& at)> plant;
    };
    // Holds the other name of a hard-linked file, outside MailIn so that no pass finds it there as
    // a mail of its own.
    const QString elsewhere = path(QStringLiteral("elsewhere/"));
    ASSERT_TRUE(FixtureModes::Folder(elsewhere, 0700));
    const Kind kinds[] = {
        {"foreign", "is not owned by root or the service",
         [&](const QString& at) {
             writeFile(at, mail);
             ASSERT_TRUE(TrustedFolder::Foreign(at));
         }},
        {"open", "is writable by its group",
         [&](const QString& at) {
             writeFile(at, mail);
             // Mode 0664 sets the group's write bit and leaves the owner and the single name as
             // they were, so only this one reason can apply.
             ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0664), 0);
         }},
        {"twice", "has more than one name",
         [&](const QString& at) {
             const QString target = elsewhere + QFileInfo(at).fileName();
             writeFile(target, mail);
             // Both names now lead to one file with a link count of 2, although its owner and mode
             // are those of an ordinary file.
             ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
         }},
    };
    const std::function<bool()> passes[] = {[this] { return ZLGMail::check_for_messages(*state); },
                                            [this] { return ZLGMail::check_for_messages2(*state); }};
    int n = 0;
    for (const auto& pass : passes) {
        SCOPED_TRACE(n);
        // Rows, log and PassedOver start empty for each pass function, so what is counted below
        // belongs to that function alone.
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        QFile::remove(path(QStringLiteral("Logs/ZLGMail.log")));
        state->PassedOver = {};
        QStringList planted;
        for (const Kind& k : kinds) {
            if (QLatin1String(k.tag) == QLatin1String("foreign") && ::geteuid() != 0)
                continue;
            // The round number keeps the names of the two rounds apart, such as
            // ops-desk$example.com$open0.msg and then $open1.msg.
            const QString name = QStringLiteral("ops-desk$example.com$%1%2.msg").arg(QLatin1String(k.tag)).arg(n);
            k.plant(state->MailInDir + name);
            planted << name;
        }
        dropMail(QStringLiteral("ops-desk$example.com$own%1.msg").arg(n), "From: a@b.example\r\nSubject: own\r\n\r\nt\r\n");
        pass();
        // The second pass meets the same planted files again; it must neither page them nor repeat
        // their lines.
        pass();
        // A message is the subject, a colon and the body. The planted files carry another subject,
        // so one that was paged would show up here as "planted:t\r\n".
        EXPECT_EQ(column(QStringLiteral("message")), QStringList{QStringLiteral("own:t\r\n")});
        const QString l = log();
        for (const Kind& k : kinds) {
            // Skips the same kind as the planting loop did; otherwise a file that was never made
            // would be looked for.
            if (QLatin1String(k.tag) == QLatin1String("foreign") && ::geteuid() != 0)
                continue;
            const QString name = QStringLiteral("ops-desk$example.com$%1%2.msg").arg(QLatin1String(k.tag)).arg(n);
            EXPECT_TRUE(QFile::exists(state->MailInDir + name)) << name.toStdString();
            const QString line = QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(k.why), state->MailInDir + name);
            // A count of 0 would mean the file was passed over in silence, and 2 that each pass
            // logged it anew.
            EXPECT_EQ(l.count(line), 1) << l.toStdString();
        }
        // A file passed over is not treated as a refused mail, which would leave a copy in badmsg.
        EXPECT_TRUE(filesIn(QStringLiteral("Logs/badmsg")).isEmpty());
        for (const QString& name : planted)
            ASSERT_TRUE(QFile::remove(state->MailInDir + name));
        ++n;
    }
}

// A file passed over is looked at again once it was mended as its line
// says, though its bytes and modification time stay as they were: the next
// pass pages it (once) and removes it.
TEST_P(PlantedMailIn, AFileMendedAsItsLineSaysIsPagedAtTheNextPass)
{
    const QString elsewhere = path(QStringLiteral("elsewhere/"));
    ASSERT_TRUE(FixtureModes::Folder(elsewhere, 0700));
    // As in the test above, with mend added: it takes away just the fault that why names.
    struct Kind {
        const char* tag;
        const char* why;
        std::function<void(const QString& at)> plant;
        std::function<void(const QString& at)> mend;
    };
    // The tag is the body, so the page tells which kind it came from: "open" gives
    // "mended:open\r\n".
    const auto mail = [](const char* tag) {
        return QByteArray("From: a@b.example\r\nSubject: mended\r\n\r\n") + tag + "\r\n";
    };
    const Kind kinds[] = {
        {"open", "is writable by its group",
         [&](const QString& at) {
             writeFile(at, mail("open"));
             ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0664), 0);
         },
         [](const QString& at) { ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), 0644), 0); }},
        {"twice", "has more than one name",
         [&](const QString& at) {
             const QString target = elsewhere + QFileInfo(at).fileName();
             writeFile(target, mail("twice"));
             ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
         },
         [&](const QString& at) { ASSERT_TRUE(QFile::remove(elsewhere + QFileInfo(at).fileName())); }},
    };
    const std::function<bool()> passes[] = {[this] { return ZLGMail::check_for_messages(*state); },
                                            [this] { return ZLGMail::check_for_messages2(*state); }};
    int n = 0;
    for (const auto& pass : passes) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::to_string(n) + k.tag);
            db->Execute(QStringLiteral("DELETE FROM \"messages\""));
            QFile::remove(path(QStringLiteral("Logs/ZLGMail.log")));
            state->PassedOver = {};
            const QString name = QStringLiteral("ops-desk$example.com$%1%2.msg").arg(QLatin1String(k.tag)).arg(n);
            const QString at = state->MailInDir + name;
            k.plant(at);
            pass();
            // The file is unchanged between these two passes, so its line must still stand in the
            // log just once.
            pass();
            EXPECT_TRUE(rows().isEmpty());
            EXPECT_EQ(log().count(QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(k.why), at)), 1);
            k.mend(at);
            pass();
            // The first pass after the mend pages the file and removes it; the second shows that
            // no further row follows.
            pass();
            const QString page = QStringLiteral("mended:%1\r\n").arg(QLatin1String(k.tag));
            EXPECT_EQ(column(QStringLiteral("message")), QStringList{page}) << log().toStdString();
            EXPECT_FALSE(QFile::exists(at));
        }
        ++n;
    }
}

ZL_DB_ENGINES(PlantedMailIn);

}  // namespace
