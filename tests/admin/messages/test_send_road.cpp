// The send window's rows on the road, on both engines: the real zephlink
// runs zlsched and the test connector (journal carrier) with the server's
// clock ten minutes behind the administrator's (libfaketime), the window's
// clock check takes the scheduler's stamp, and what each scope queued (one
// recipient, all recipients, all groups, an ad-hoc ID) is routed by the
// scheduler at once and delivered to the recipients' pagers; a repeated
// message comes back a period later.
#include "admin/RunningFamily.h"

#include "admin/messages/send_form.h"
#include "shared/db/RecordSet.h"

#include <QApplication>
#include <QProcess>

namespace {

using zladmin::send_form;

// The server machine's clock against the administrator's, in seconds.
constexpr int kServerClock = -600;

class SendRoad : public RunningFamily {
protected:
    void SetUp() override
    {
        RunningFamily::SetUp();
        if (HasFatalFailure())
            return;
        install(QStringLiteral("zephlink"));
        // What zephlink starts keeps its clock by its own script.
        installOnFakedClock(QStringLiteral("zlsched"), QByteArray::number(kServerClock));
        installOnFakedClock(QStringLiteral("zlconnector"), QByteArray::number(kServerClock),
                            peer(QStringLiteral("zlconnector_test")));
        ASSERT_TRUE(QFile::link(QStringLiteral("zlconnector"), progDir() + QStringLiteral("zlconnector1")));
        setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Sched_Run"), QStringLiteral("true"));
        setRegistry(mdlZLRegistry::ServicesKey, QStringLiteral("Connector1_Run"), QStringLiteral("true"));
        bound(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"phone_number\", \"modem_settings\", "
                             "\"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\") "
                             "VALUES ('testc', 'tst', ?, 'accept', 0, 0, 0, 160)"),
              {journal()});
        const struct {
            const char* key;
            const char* id;
            bool group, display, adHoc;
        } users[] = {{"ann", "101", false, false, false},   {"cy", "102", false, false, false},
                     {"adhoc", "", false, false, true},     {"night", "", true, false, false},
                     {"board", "", true, true, false}};
        for (const auto& u : users)
            bound(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"id\", \"group\", "
                                 "\"display_group\", \"ad_hoc\") VALUES (?, ?, 'testc', ?, ?, ?, ?)"),
                  {QLatin1String(u.key), QLatin1String(u.key), QLatin1String(u.id), u.group, u.display, u.adHoc});
        for (const char* member : {"ann", "cy"})
            bound(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('night', ?)"),
                  {QLatin1String(member)});
        closeRaw();
        // The administration program starts before the server: it has taken
        // no clock stamp yet.
        start();
        startServer();
    }
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(3000);
        }
        RunningFamily::TearDown();
    }
    QString journal() const { return path(QStringLiteral("journal.txt")); }
    QString logs() { return RunningFamily::logs({"Zephlink.log", "ZLSched.log", "ZLConnector1.log"}); }

    // The service program on the faked clock, as every program it starts;
    // back once the scheduler's start-up maintenance is over and the
    // connector has run its first tick.
    void startServer()
    {
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("INVOCATION_ID"));
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.insert(QStringLiteral("FAKETIME"), QString::number(kServerClock));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"));
        server.setProcessEnvironment(env);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(progDir() + QStringLiteral("zephlink"), {});
        ASSERT_TRUE(server.waitForStarted(10000));
        ASSERT_TRUE(waitFor(
            [&] {
                return said(QStringLiteral("ZLSched"), QStringLiteral("Module Resumed")) > 0 &&
                       datagrams(QStringLiteral("ZLConnector1")) >= 2 &&
                       value(QStringLiteral("SELECT \"sched_state\" FROM \"control\"")) == QLatin1String("True");
            },
            90000))
            << logs().toStdString();
    }
    QString value(const QString& sql)
    {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(sql);
        return rs->Eof() ? QString() : rs->Fields(0).toText();
    }

    // The send window as the node's popup item opens it, text typed and
    // sent; the boxes' titles of this send.
    QStringList send(const QString& head, const char* menu, const char* item, const QString& text,
                     const QString& adHocId = QString(), const QString& repeatMinutes = QString())
    {
        mdlZLAdmin::PathHead = head;
        prompt->menuPick(QLatin1String(item));
        form->menus.Popup(QLatin1String(menu), QPoint());
        QCoreApplication::processEvents();  // the activation
        auto* page = qobject_cast<send_form*>(form->CurrentPanel());
        EXPECT_NE(page, nullptr) << item;
        if (!page)
            return {};
        if (!adHocId.isEmpty()) {
            EXPECT_EQ(QApplication::focusWidget(), &page->fuser);
            QTest::keyClicks(QApplication::focusWidget(), adHocId);
        }
        if (!repeatMinutes.isEmpty()) {
            QTest::mouseClick(&page->chkRepeat, Qt::LeftButton);
            typeAndLeave(page->txtRepeatMinutes, repeatMinutes);
        }
        page->fmessage.setFocus();
        QTest::keyClicks(QApplication::focusWidget(), text);
        const qsizetype before = prompt->boxes.size();
        prompt->answer(QStringLiteral("Messages Sent"), ZlAnswer::OK);
        QTest::mouseClick(&page->send, Qt::LeftButton);
        QStringList titles = prompt->titles();
        return titles.mid(before);
    }
    // The rows carrying text as "user|pin|scheduled|carrier", sorted (two
    // rows of one user come in no given order).
    QStringList rows(const QString& text)
    {
        QStringList out;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"user\", \"pin\", \"scheduled\", \"carrier\" FROM \"messages\" WHERE \"message\" = ? "
                           "ORDER BY \"user\""),
            8, true, true, -1, {text});
        for (; !rs->Eof(); rs->MoveNext())
            out << QStringList{rs->Fields(0).toText(), rs->Fields(1).toText(), rs->Fields(2).toText(),
                               rs->Fields(3).toText()}
                       .join(QLatin1Char('|'));
        out.sort();
        return out;
    }
    // The pager IDs the journal carrier delivered text to, sorted.
    QStringList deliveredTo(const QString& text) const
    {
        QStringList ids;
        for (const QByteArray& line : readFile(journal()).split('\n')) {
            const QList<QByteArray> f = line.split('|');
            if (f.size() == 5 && f[4] == text.toUtf8() && f[3] == "accept")
                ids << QString::fromUtf8(f[2]);
        }
        ids.sort();
        return ids;
    }

    QProcess server;
};

TEST_P(SendRoad, EachScopeIsRoutedAndDeliveredOnTheServersClock)
{
    // The window's clock check: on SQLite the stamp is the scheduler's own
    // clock, ten minutes behind, and the offset follows it without a box; on
    // PostgreSQL every program takes the database server's clock, so the
    // stamp agrees and nothing is waited for.
    const int serverClock = pg() ? 0 : kServerClock;
    EXPECT_EQ(send(QStringLiteral("ann"), "recipient_popup", "recipient_send", QStringLiteral("one")),
              QStringList{QStringLiteral("Messages Sent")});
    EXPECT_FALSE(mdlZLAdmin::TimeNotSynchronized);
    EXPECT_NEAR(ctx().ServerTimeOffset * 86400.0, serverClock, 3.0);
    auto one = mdlZLAdmin::AdminDb->OpenRecordset(
        QStringLiteral("SELECT \"date_time_requested\" FROM \"messages\" WHERE \"message\" = 'one'"));
    ASSERT_FALSE(one->Eof());
    const QDateTime requested = one->Fields(0).toCDate().value_or(QDateTime());
    one.reset();
    EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(requested)), serverClock, 5.0);
    // Due on the server's clock: routed and delivered at once.
    ASSERT_TRUE(waitFor([&] { return deliveredTo(QStringLiteral("one")) == QStringList{QStringLiteral("101")}; },
                        30000))
        << rows(QStringLiteral("one")).join(' ').toStdString() << logs().toStdString();
    EXPECT_EQ(rows(QStringLiteral("one")), QStringList{QStringLiteral("ann||True|testc")});

    // All recipients: one row each, the ad-hoc recipient's queued like the
    // others, without an ID; all routed and delivered.
    EXPECT_EQ(send(QStringLiteral("Recipients"), "recipients_popup", "recipients_send", QStringLiteral("all")),
              QStringList{QStringLiteral("Messages Sent")});
    ASSERT_TRUE(waitFor([&] { return deliveredTo(QStringLiteral("all")).size() == 3; }, 30000)) << logs().toStdString();
    EXPECT_EQ(deliveredTo(QStringLiteral("all")), (QStringList{QString(), QStringLiteral("101"), QStringLiteral("102")}));
    ASSERT_TRUE(waitFor([&] { return !rows(QStringLiteral("all")).join(' ').contains(QStringLiteral("|False|")); }));
    EXPECT_EQ(rows(QStringLiteral("all")), (QStringList{QStringLiteral("adhoc||True|testc"),
                                                        QStringLiteral("ann||True|testc"),
                                                        QStringLiteral("cy||True|testc")}));

    // All groups: one row for the group (none for the display group), which
    // the scheduler turns into one row per member.
    EXPECT_EQ(send(QStringLiteral("Groups"), "groups_popup", "groups_send", QStringLiteral("groups")),
              QStringList{QStringLiteral("Messages Sent")});
    ASSERT_TRUE(waitFor([&] { return deliveredTo(QStringLiteral("groups")).size() == 2; }, 30000))
        << logs().toStdString();
    EXPECT_EQ(deliveredTo(QStringLiteral("groups")), (QStringList{QStringLiteral("101"), QStringLiteral("102")}));
    const QStringList groupRows = rows(QStringLiteral("groups"));
    EXPECT_EQ(groupRows.size(), 3) << groupRows.join(' ').toStdString();
    EXPECT_EQ(groupRows.filter(QStringLiteral("night|")).size(), 1);
    EXPECT_TRUE(groupRows.filter(QStringLiteral("board|")).isEmpty());

    // The ad-hoc recipient: the typed ID is the pager the row goes to.
    EXPECT_EQ(send(QStringLiteral("adhoc"), "recipient_popup", "recipient_send", QStringLiteral("direct"),
                   QStringLiteral("5551234")),
              QStringList{QStringLiteral("Messages Sent")});
    ASSERT_TRUE(waitFor([&] { return deliveredTo(QStringLiteral("direct")) == QStringList{QStringLiteral("5551234")}; },
                        30000))
        << logs().toStdString();
    EXPECT_EQ(rows(QStringLiteral("direct")), QStringList{QStringLiteral("adhoc|5551234|True|testc")});

    // Repeated every 1.01 minutes: delivered now, and the scheduler queues
    // the next time a whole minute later (the window's period in seconds),
    // inside the window's hundred years. The sends above queued no repeat.
    EXPECT_EQ(send(QStringLiteral("cy"), "recipient_popup", "recipient_send", QStringLiteral("again"), QString(),
                   QStringLiteral("1.01")),
              QStringList{QStringLiteral("Messages Sent")});
    // The scheduler queues the next time before it marks this one routed.
    ASSERT_TRUE(waitFor([&] { return rows(QStringLiteral("again")).size() == 2; }, 30000)) << logs().toStdString();
    ASSERT_TRUE(waitFor([&] { return rows(QStringLiteral("again")).join(' ') == QLatin1String("cy||False| cy||True|testc"); }))
        << rows(QStringLiteral("again")).join(' ').toStdString();
    auto again = mdlZLAdmin::AdminDb->OpenRecordset(
        QStringLiteral("SELECT \"date_time_requested\", \"repeat_interval\", \"repeat_stop\" FROM \"messages\" "
                       "WHERE \"message\" = 'again' ORDER BY \"message_id\""));
    ASSERT_FALSE(again->Eof());
    const QDateTime first = again->Fields(0).toCDate().value_or(QDateTime());
    again->MoveNext();
    ASSERT_FALSE(again->Eof());
    EXPECT_EQ(first.secsTo(again->Fields(0).toCDate().value_or(QDateTime())), 60);
    EXPECT_EQ(again->Fields(1).toText(), QStringLiteral("60"));
    EXPECT_GE(again->Fields(2).toCDate().value_or(QDateTime()).date().year(), first.date().year() + 99);
    again.reset();
    ASSERT_TRUE(waitFor([&] { return deliveredTo(QStringLiteral("again")) == QStringList{QStringLiteral("102")}; },
                        30000));
    for (const char* text : {"one", "direct"})
        EXPECT_EQ(rows(QLatin1String(text)).size(), 1) << text;
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(SendRoad);

}  // namespace
