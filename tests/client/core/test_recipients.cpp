// The recipient lists' sources on both engines: the local recipients window
// and its registry list, the local view with the recipient list file, the
// display group's members, the filter (quotes, "%", "_", "*" as typed) and
// the information window.
#include "client/SendWindowFixture.h"

#include "client/core/frmGroupMembers.h"
#include "client/core/frmInfo.h"
#include "client/core/local_users_form.h"
#include "support/RepairingReporter.h"

namespace {

// Checks which recipients the send window lists for each source: the whole network, a display
// group, the local list or a filter. The fixture's hook addRecipients is overridden to seed the
// users and groups, and the tests then read the list back through names. Windows opened by the
// client are handled by callbacks queued on prompt, which have to be in place before the call that
// opens the window, because the tests check the outcome as soon as that call returns.
class Recipients : public SendWindowFixture {
protected:
    void addRecipients() override
    {
        // The rows are chosen to tell matches apart: '50% off' and '50 percent' differ only if the
        // percent sign is taken literally, and 'hidden' is the one user without the client's
        // service. The doubled quote is SQL's way to write the one in O'Brien.
        rawExec(QStringLiteral(
            "INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\", \"group\", \"extra1\") VALUES "
            "('obrien', 'Pat O''Brien', TRUE, FALSE, '50% off'), ('under_score', 'Under Score', TRUE, FALSE, 'a_b'), "
            "('plain', 'Plain Person', TRUE, FALSE, '50 percent'), ('sales', 'Sales', TRUE, TRUE, ''), "
            "('hidden', 'Hidden', FALSE, FALSE, '')"));
        rawExec(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"gui_service\", \"display_group\") "
                               "VALUES ('desk', 'Desk Group', TRUE, TRUE)"));
        // Two of the four members must never show up: 'hidden' lacks the client's service and
        // 'gone' has no row in users.
        rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('desk', 'plain'), ('desk', "
                               "'obrien'), ('desk', 'hidden'), ('desk', 'gone')"));
    }

    // Column 0 holds the text shown, with the group marker. The recipient's key is in column 1,
    // which the tests use when they need one particular entry.
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < send->unpicked.ListCount(); ++i)
            out << send->unpicked.Cell(i, 0);
        return out;
    }

    // The filter window with texts typed into its boxes, then Filter.
    void filter(const QString& fullName, const QString& extra1)
    {
        // The texts are copied into the handler, which runs only once ShowFilter opens the window.
        // The same frmInfo serves for filtering and for a recipient's details, so the title check
        // makes sure that it came up as the filter.
        prompt->onWindow(QStringLiteral("frmInfo"), [=](QWidget& w) {
            auto& info = static_cast<zlc::frmInfo&>(w);
            EXPECT_EQ(info.windowTitle(), QStringLiteral("Filter Recipients"));
            info.txtFullName.setText(fullName);
            info.txtExtra1.setText(extra1);
            QTest::mouseClick(&info.btnGroupMembers, Qt::LeftButton);
        });
        send->ShowFilter();
    }
};

TEST_P(Recipients, TheNetworkListHoldsTheClientsRecipientsWithTheirMarkers)
{
    // The order follows the names without their marker, so (G)Sales stands between Plain Person
    // and Under Score. Neither 'hidden' nor the display group 'desk' is listed.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Pat O'Brien"), QStringLiteral("Plain Person"),
                                    QStringLiteral("(G)Sales"), QStringLiteral("Under Score")}));
    QCNet::Settings.GroupLabelAfter = true;
    QCNet::Settings.DisplayGroup = QStringLiteral("desk");
    send->show_users();
    // The label tells which source filled the list. Sales and Under Score have dropped out, as
    // they are not members of 'desk'.
    EXPECT_EQ(send->fuser_list_type.text(), QStringLiteral("(group)"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Pat O'Brien"), QStringLiteral("Plain Person")}));
}

TEST_P(Recipients, TheFilterMatchesTypedTextLiterallyWithStarsAsWildcards)
{
    // Taken as an SQL wildcard, "50%" would also find '50 percent' and so Plain Person. The star
    // does act as a wildcard: "p*son" fits Plain Person whatever the case of its letters. The last
    // text holds a quote that would end an SQL string, and it has to be searched for as plain text
    // that finds nobody.
    struct {
        const char* fullName;
        const char* extra1;
        QStringList expected;
    } cases[] = {
        {"o'b", "", {QStringLiteral("Pat O'Brien")}},
        {"", "50%", {QStringLiteral("Pat O'Brien")}},
        {"", "a_b", {QStringLiteral("Under Score")}},
        {"p*son", "", {QStringLiteral("Plain Person")}},
        {"", "'; DROP TABLE users; --", {}},
    };
    for (const auto& c : cases) {
        // Refills the list, so that each case starts from all four recipients and not from the
        // result of the case before.
        send->show_users();
        if (c.expected.isEmpty())
            prompt->answer(QStringLiteral("No Records Found"), ZlAnswer::OK);
        filter(QString::fromUtf8(c.fullName), QString::fromUtf8(c.extra1));
        if (c.expected.isEmpty())
            EXPECT_EQ(send->unpicked.ListCount(), 4) << c.extra1;  // refilled unfiltered
        else
            EXPECT_EQ(names(), c.expected) << c.fullName << c.extra1;
    }
    // Six is the number of rows seeded, five and the display group. The text with the DROP
    // statement has therefore not been run as SQL.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT COUNT(*) FROM \"users\"")), QStringLiteral("6"));
    EXPECT_TRUE(prompt->drained());
}

// A filter that fails names its own step and runs again once the error
// routine returns.
TEST_P(Recipients, AFailingFilterNamesItsProcedureAndRunsAgain)
{
    rawExec(QStringLiteral("ALTER TABLE \"users\" RENAME TO \"users_away\""));
    // The reporter's callback gives the table its name back when the error is reported, so the
    // second run of the filter finds it. It has to exist before the filter runs.
    RepairingReporter reporter(
        [this] { rawExec(QStringLiteral("ALTER TABLE \"users_away\" RENAME TO \"users\"")); });
    filter(QStringLiteral("plain"), QString());
    // A single entry shows that the repeated run raised no further error.
    EXPECT_EQ(reporter.procedures, QStringList{QStringLiteral("Procedure: frmInfo btnFilter")});
    EXPECT_EQ(names(), QStringList{QStringLiteral("Plain Person")});
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Recipients, TheLocalRecipientsWindowStoresTheListAndTheSendWindowShowsIt)
{
    const QString listFile = path(QStringLiteral("list.txt"));
    writeFile(listFile, "sales\r\nnobody\r\n");
    prompt->onWindow(QStringLiteral("local_users_form"), [&](QWidget& w) {
        auto& form = static_cast<zlc::local_users_form&>(w);
        // The client's recipients, display groups included, none of them local yet.
        EXPECT_EQ(form.picked.ListCount(), 5);
        for (int i = 0; i < form.picked.ListCount(); ++i)
            if (form.picked.Cell(i, 1) == QLatin1String("plain")) {
                // The entry is found by its key and not by its position. Setting the index only
                // selects it, so the click handler is called as well to pick it.
                form.picked.setListIndex(i);
                form.picked_Click();
                break;
            }
        form.fRecipientListFile.setText(listFile);
        screenshot(&form, QStringLiteral("local_users_form"));
        QTest::mouseClick(&form.Command1, Qt::LeftButton);
    });
    send->local_users->trigger();
    const QString key = kClientKey + QStringLiteral("\\LocalUsers");
    // The numbering starts at User0. User1 is empty because only the picked recipient goes to the
    // registry; 'sales' stays in the list file alone.
    EXPECT_EQ(mdlZLRegistry::QueryValueCU(key, QStringLiteral("User0")), QStringLiteral("plain"));
    EXPECT_TRUE(mdlZLRegistry::QueryValueCU(key, QStringLiteral("User1")).isEmpty());
    EXPECT_EQ(QCNet::Settings.RecipientListFile, listFile);
    EXPECT_TRUE(QCNet::ShowLocalRecipients);
    EXPECT_EQ(send->fuser_list_type.text(), QStringLiteral("(local)"));
    // The local view joins both sources: Plain Person from the registry and Sales from the file.
    // The file's 'nobody' matches no user and is left out without a box.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Plain Person"), QStringLiteral("(G)Sales")}));
    EXPECT_TRUE(send->isEnabled());

    // The local filter tests the keys as patterns of their own.
    prompt->onWindow(QStringLiteral("frmInfo"), [](QWidget& w) {
        auto& info = static_cast<zlc::frmInfo&>(w);
        info.txtShortName.setText(QStringLiteral("s?les"));
        QTest::mouseClick(&info.btnGroupMembers, Qt::LeftButton);
    });
    send->ShowFilter();
    // The question mark stands for one character, so "s?les" fits the key 'sales' and not 'plain'.
    EXPECT_EQ(names(), QStringList{QStringLiteral("(G)Sales")});
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Recipients, TheInformationWindowShowsARecipientsFieldsByTheirLabels)
{
    // A label between percent signs names a further column to show: '%Carrier%' appears as
    // "Carrier ", and the carrier 'pagers' is put before the extra2 value 'x', giving "pagers x".
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"extra1_label\" = 'Note', \"extra2_label\" = '%Carrier%'"));
    rawExec(QStringLiteral("UPDATE \"users\" SET \"carrier\" = 'pagers', \"extra2\" = 'x' WHERE \"user\" = 'obrien'"));
    prompt->onWindow(QStringLiteral("frmInfo"), [](QWidget& w) {
        auto& info = static_cast<zlc::frmInfo&>(w);
        EXPECT_EQ(info.windowTitle(), QStringLiteral("Recipient Info"));
        EXPECT_EQ(info.txtFullName.text(), QStringLiteral("Pat O'Brien"));
        EXPECT_EQ(info.lblComment1.text(), QStringLiteral("Note"));
        EXPECT_EQ(info.txtExtra1.text(), QStringLiteral("50% off"));
        EXPECT_EQ(info.lblComment2.text(), QStringLiteral("Carrier "));
        EXPECT_EQ(info.txtExtra2.text(), QStringLiteral("pagers x"));
        EXPECT_EQ(info.btnGroupMembers.text(), QStringLiteral("Groups"));
        screenshot(&info, QStringLiteral("frmInfo"));
        QTest::mouseClick(&info.btnClose, Qt::LeftButton);
    });
    send->ShowInfo(QStringLiteral("obrien"));
    // Shift with a left click on the entry, as the user opens it.
    QString opened;
    // The text starts out empty, so the check below also fails if the click opens no window at
    // all.
    prompt->onWindow(QStringLiteral("frmInfo"), [&](QWidget& w) {
        opened = static_cast<zlc::frmInfo&>(w).txtShortName.text();
    });
    for (int i = 0; i < send->unpicked.ListCount(); ++i)
        if (send->unpicked.Cell(i, 1) == QLatin1String("obrien")) {
            // The rectangle is in the viewport's coordinates, and an item view takes its mouse
            // events there, so the click goes to the viewport and not to the list itself.
            const QRect r = send->unpicked.visualItemRect(send->unpicked.topLevelItem(i));
            QTest::mouseClick(send->unpicked.viewport(), Qt::LeftButton, Qt::ShiftModifier, r.center());
        }
    EXPECT_EQ(opened, QStringLiteral("obrien"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(Recipients, TheMembersWindowListsAGroupsMembersOrARecipientsGroupsByName)
{
    // Adds members to 'sales', which puts 'obrien' in two groups, 'desk' and 'sales'. As before,
    // 'gone' has no user row and must not appear among the names.
    rawExec(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('sales', 'obrien'), ('sales', "
                           "'plain'), ('sales', 'gone')"));
    struct {
        const char* key;
        const char* caption;
        // The key decides the direction: a group lists its members, a single recipient lists the
        // groups it belongs to. The third case is in no group, and its window still opens with an
        // empty list.
        QStringList names;
    } cases[] = {{"sales", "Sales Members", {QStringLiteral("Pat O'Brien"), QStringLiteral("Plain Person")}},
                 {"obrien", "Pat O'Brien- Member of:", {QStringLiteral("Desk Group"), QStringLiteral("Sales")}},
                 {"under_score", "Under Score- Member of:", {}}};
    for (const auto& c : cases) {
        prompt->onWindow(QStringLiteral("frmInfo"), [&](QWidget& w) {
            // The members window opens from a button inside frmInfo, so its handler is queued
            // here, before the click that opens it. Capturing the case by reference holds because
            // ShowInfo runs both handlers within the same pass of the loop.
            prompt->onWindow(QStringLiteral("frmGroupMembers"), [&](QWidget& m) {
                auto& members = static_cast<zlc::frmGroupMembers&>(m);
                EXPECT_EQ(members.windowTitle(), QString::fromUtf8(c.caption));
                QStringList names;
                for (int i = 0; i < members.lstMembers.count(); ++i)
                    names << members.lstMembers.item(i)->text();
                EXPECT_EQ(names, c.names) << c.key;
                QTest::mouseClick(&members.close, Qt::LeftButton);
            });
            QTest::mouseClick(&static_cast<zlc::frmInfo&>(w).btnGroupMembers, Qt::LeftButton);
        });
        send->ShowInfo(QString::fromUtf8(c.key));
    }
    // Handlers count as well as answers, so a members window that never opened would be noticed
    // here even though its own checks had not run.
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(Recipients);

}  // namespace
