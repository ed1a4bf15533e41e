// Two servers paired through a shared folder, each with its real zephlink
// (the first home on either engine, the second on its embedded file): the
// first one's export pass writes its carriers, recipients and their
// templates into the second one's import folder and a spy folder, whole and
// under the kind's name; the second one's import pass takes them in, logs
// its figures and empties the folder, and a page queued there is delivered
// through the carrier that came over. Both clocks are put just before a
// minute change (faketime), so the passes come at once.
#include "DeliveringFamily.h"
#include "support/FixtureModes.h"

#include <algorithm>

namespace {

class SyncTwoServers : public DeliveringFamily {
protected:
    // A zephlink of home whose clock starts lead seconds before a minute
    // change.
    std::unique_ptr<QProcess> startFaked(const QString& someHome, int lead)
    {
        QDateTime at = QDateTime::currentDateTime();
        at = at.addSecs(60 - at.time().second() - lead);
        if (at < QDateTime::currentDateTime())
            at = at.addSecs(60);
        QProcessEnvironment env = environmentOf(someHome);
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.insert(QStringLiteral("FAKETIME"), QLatin1Char('@') + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"));
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(prog + QStringLiteral("zephlink"), {});
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }
    static QStringList filesOf(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};
ZL_DB_ENGINES(SyncTwoServers);

TEST_P(SyncTwoServers, ConfigurationTravelsAndAPageGoesThroughTheCarrierThatCameOver)
{
    const QString other = path(QStringLiteral("second"));
    const Exec second = prepareOtherHome(other);
    ASSERT_FALSE(HasFailure());
    const QString inbox = other + QStringLiteral("/inbox/"), spy = path(QStringLiteral("spy/"));
    for (const QString& folder : {inbox, spy}) {
        FixtureModes::Folder(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString fullName = QStringLiteral("Alice \"A\", /é\r\nΩ");
    db->Execute(QStringLiteral("UPDATE \"settings\" SET \"export_enabled\" = TRUE, \"export_time\" = 0,"
                               " \"export_carriers\" = TRUE, \"export_recipients\" = TRUE, \"export_groups\" = FALSE,"
                               " \"export_security\" = FALSE, \"export_folder1\" = ?, \"export_folder2\" = ?"),
                -1, {inbox, spy});
    db->Execute(QStringLiteral("UPDATE \"users\" SET \"full_name\" = ? WHERE \"user\" = 'alice'"), -1, {fullName});
    db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\")"
                               " VALUES (40, 'alice', 'Key = 1', '', '')"));
    second(QStringLiteral("UPDATE \"settings\" SET \"import_enabled\" = TRUE, \"import_time\" = 0, \"import_folder\" = ?,"
                          " \"import_carriers\" = TRUE, \"import_recipients\" = TRUE, \"import_carriers_type\" = 2,"
                          " \"import_recipients_type\" = 2, \"log_level\" = 3, \"log_to_disk\" = TRUE,"
                          " \"sched_poll\" = 1, \"dialers_poll\" = 1"),
           {inbox});

    auto first = startFaked(home(), 8);
    auto other_ = startFaked(other, 25);
    const auto secondLog = [&] { return QString::fromLatin1(readFile(other + QStringLiteral("/Logs/Zephlink.log"))); };

    // The spy folder: the three kinds of this pass, one export number, no
    // work file left behind.
    // (A kind still being written stands under a hidden work name.)
    ASSERT_TRUE(waitFor([&] {
        const QStringList files = filesOf(spy);
        for (const QString& f : files)
            if (f.startsWith(QLatin1Char('.')))
                return false;
        return files.size() == 3;
    }, 120000)) << filesOf(spy).join(' ').toStdString() << log().toStdString();
    const QStringList spied = filesOf(spy);
    const QString run = spied[0].mid(QStringLiteral("carriers").size()).chopped(4);
    EXPECT_EQ(spied, QStringList({"carriers" + run + ".csv", "recipient-templates" + run + ".csv",
                                  "recipients" + run + ".csv"}));

    ASSERT_TRUE(waitFor([&] { return secondLog().contains(QStringLiteral("Recipient Template import stats: ")); },
                        120000))
        << secondLog().toStdString();
    const QString b = secondLog();
    EXPECT_TRUE(b.contains(QStringLiteral("Carrier import stats: 1 added, 0 updated, 0 deleted")));
    EXPECT_TRUE(b.contains(QStringLiteral("Recipient import stats: 1 added, 0 updated, 0 deleted")));
    EXPECT_TRUE(b.contains(QStringLiteral("Recipient Template import stats: 1 added, 0 updated, 0 deleted")));
    // The files of that pass are taken; the first server's next minute may
    // already have put the next pass's files beside them, which the second
    // server takes only once they have stood still.
    EXPECT_TRUE(waitFor(
        [&] {
            const QStringList left = filesOf(inbox);
            return std::none_of(spied.begin(), spied.end(), [&](const QString& f) {
                return left.contains(f) || left.contains(QStringLiteral(".zl-importing-") + f);
            });
        },
        10000))
        << filesOf(inbox).join(QLatin1Char(' ')).toStdString();

    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("second-reader"));
        d.setDatabaseName(other + QStringLiteral("/Database/zephlink.mdb"));
        ASSERT_TRUE(d.open());
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT \"full_name\" FROM \"users\" WHERE \"user\" = 'alice'")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), fullName);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("second-reader"));
    queue(second, QStringLiteral("sent on the second server"));
    EXPECT_TRUE(waitFor([&] { return deliveries(journal(), QStringLiteral("sent on the second server")) == 1; }, 90000))
        << secondLog().toStdString();

    for (auto* p : {first.get(), other_.get()}) {
        p->terminate();
        p->waitForFinished(30000);
    }
}

}  // namespace
