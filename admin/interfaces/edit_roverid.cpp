/*
 * Edits the mail interface's settings and, when it is switched on or off, creates or deletes local
 * mailboxes in bulk. Load fills the boxes and setDnsStates greys out what the relay and DNS
 * choices make pointless. apply_Click runs checksPass before anything is stored, then writes the
 * settings, then does the folder or run-flag work, and asks its question last. EnableForEveryone
 * uses no page state and can be called on its own; it judges each key against the names already
 * taken and inserts rows in batches. enabledState_ carries the last loaded or applied state, which
 * decides whether a question is due.
 */
#include "admin/interfaces/edit_roverid.h"

#include "admin/connectors/ConnectorPages.h"
#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/DBObject.h"
#include "shared/db/MailboxNames.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/MailboxFolders.h"
#include "shared/files/FolderMaker.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QGridLayout>

#include <algorithm>
#include <optional>

namespace zladmin {

namespace {

// Stands for no fixed server. Apply stores it in both DNS settings when the system's servers are
// chosen, and Load reads that choice back from it, so the two must keep using the same text.
const QString NoDns = QStringLiteral("0.0.0.0");

// A DNS box left: cut, and an empty one stands for no server.
void DnsOnLeave(QLineEdit* box)
{
    // Cut first and tested for blanks after, so a box of spaces also becomes 0.0.0.0. The box is
    // written only when the text differs, so leaving it untouched alters nothing.
    OnLostFocus(box, [box] {
        QString text = ZlText::CutChars(box->text(), 80);
        if (text.trimmed().isEmpty())
            text = NoDns;
        if (text != box->text())
            box->setText(text);
    });
}

// The line of a key Enable For Everyone gives no mailbox.
void logPassedOver(const QString& key, const QString& why)
{
    mdlZLAdmin::WriteAdminLog(QStringLiteral("Enable For Everyone made no mailbox for \"") + key + QStringLiteral("\": ") +
                              why);
}

}  // namespace

edit_roverid::edit_roverid(QWidget* parent)
    : SettingsPage(QStringLiteral("edit_roverid"), parent,
                   QStringLiteral("Changes have been made to RovErid's settings. Do you want your changes applied "
                                  "before continuing?"))
{
    setWindowTitle(QStringLiteral("Edit RovErid Settings"));
    resize(ZlTwips::Size(6000, 4600));
    auto* grid = new QGridLayout(this);  // owned by the page
    froverid_check.setObjectName(QStringLiteral("froverid_check"));
    froverid_check.setText(QStringLiteral("Enabled"));
    grid->addWidget(&froverid_check, 0, 0, 1, 2);
    AddBoxRows(*grid, 1,
               {{&lblDomain, "Local Domain", &fdomain, "fdomain"},
                {&lblPostmaster, "Postmaster", &fPostmaster, "fPostmaster"}});
    fRelay.setObjectName(QStringLiteral("fRelay"));
    fRelay.setText(QStringLiteral("Relay All Mail"));
    grid->addWidget(&fRelay, 3, 0, 1, 2);
    AddBoxRows(*grid, 4, {{&lblRelayServer, "Relay Server", &fRelayServer, "fRelayServer"}});
    optSystemDns.setObjectName(QStringLiteral("optSystemDns"));
    optSystemDns.setText(QStringLiteral("Use system's DNS servers"));
    optStaticDns.setObjectName(QStringLiteral("optStaticDns"));
    optStaticDns.setText(QStringLiteral("Set static DNS servers"));
    // Gives the page a definite choice before Load. The layout makes the page the parent of both
    // radio buttons, and Qt keeps buttons of one parent exclusive, so checking one clears the
    // other.
    optSystemDns.setChecked(true);
    grid->addWidget(&optSystemDns, 5, 0, 1, 2);
    grid->addWidget(&optStaticDns, 6, 0, 1, 2);
    AddBoxRows(*grid, 7,
               {{&lblDNS1, "DNS Server 1", &fDNS1, "fDNS1"},
                {&lblDNS2, "DNS Server 2", &fDNS2, "fDNS2"},
                {&lblInterval, "POP Interval", &fInterval, "fInterval"}});
    lblMinutes.setText(QStringLiteral("(minutes)"));
    grid->addWidget(&lblMinutes, 9, 2);
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, 10, 1);
    grid->setRowStretch(11, 1);
    setApplyButton(&apply);
    for (QLineEdit* box : {&fdomain, &fPostmaster, &fRelayServer, &fDNS1, &fDNS2, &fInterval})
        WatchField(box);
    CutOnLeave(&fdomain, 80);
    CutOnLeave(&fPostmaster, 80);
    CutOnLeave(&fRelayServer, 250);
    DnsOnLeave(&fDNS1);
    DnsOnLeave(&fDNS2);
    // The upper limit of 1440 minutes is one day, 24 times 60.
    ClampOnLeave(&fInterval, 1, 1440);
    connect(&froverid_check, &QCheckBox::clicked, this, [this] { MarkChanged(); });
    connect(&fRelay, &QCheckBox::clicked, this, [this] {
        setDnsStates();
        MarkChanged();
    });
    connect(&optStaticDns, &QRadioButton::clicked, this, [this] {
        if (fDNS1.text() == NoDns) {
            QString primary;
            QString secondary;
            mdlZLAdmin::GetDnsServers(primary, secondary);
            fDNS1.setText(primary);
            fDNS2.setText(secondary);
        }
        setDnsStates();
        MarkChanged();
    });
    connect(&optSystemDns, &QRadioButton::clicked, this, [this] {
        setDnsStates();
        MarkChanged();
    });
}

// Derives the enabled state of the DNS controls from the relay box and the radio buttons. With the
// relay on, the buttons and boxes are all greyed out but keep their contents; with it off, the
// address boxes open only for static servers. It has to be called after each change of these
// controls, in code or by the user.
void edit_roverid::setDnsStates()
{
    const bool relay = fRelay.isChecked();
    optSystemDns.setEnabled(!relay);
    optStaticDns.setEnabled(!relay);
    const bool boxes = !relay && optStaticDns.isChecked();
    for (QWidget* w : {static_cast<QWidget*>(&fDNS1), static_cast<QWidget*>(&fDNS2), static_cast<QWidget*>(&lblDNS1),
                       static_cast<QWidget*>(&lblDNS2)})
        w->setEnabled(boxes);
}

void edit_roverid::Load()
{
    auto rs = LoadSettings({QStringLiteral("roverid_enabled"), QStringLiteral("domain"), QStringLiteral("postmaster"),
                            QStringLiteral("mail_processing_interval"), QStringLiteral("relay_mail"),
                            QStringLiteral("smtp_relay"), QStringLiteral("dns1"), QStringLiteral("dns2")},
                           "edit_roverid load");
    froverid_check.setChecked(FieldYes(*rs, 0));
    fdomain.setText(FieldText(*rs, 1));
    fPostmaster.setText(FieldText(*rs, 2));
    fInterval.setText(FieldText(*rs, 3));
    fRelay.setChecked(FieldYes(*rs, 4));
    fRelayServer.setText(FieldText(*rs, 5));
    fDNS1.setText(FieldText(*rs, 6));
    fDNS2.setText(FieldText(*rs, 7));
    (fDNS1.text() != NoDns ? optStaticDns : optSystemDns).setChecked(true);
    // Needed here because setChecked sends no clicked, so the handlers that otherwise refresh
    // these states have not run.
    setDnsStates();
    MarkClean();
    enabledState_ = froverid_check.isChecked();
}

// Builds a table of conditions from the boxes and reports the first that failed, so the order of
// the rows is the order of importance. With the interface on, a blank domain and a bad relay
// together show only the domain's box. apply_Click calls it before storing, so a refusal leaves
// the settings as they were.
bool edit_roverid::checksPass()
{
    struct Check {
        bool failed;
        const char* text;
        const char* title;
    };
    const Check checks[] = {
        {froverid_check.isChecked() && fdomain.text().trimmed().isEmpty(), "A Domain name must be entered",
         "Missing Data"},
        {fRelay.isChecked() && !mdlZLCommon::IsValidHost(fRelayServer.text()),
         "A valid SMTP Relay Server must be entered", "Invalid Entry"},
        {!mdlZLCommon::IsValidHost(fDNS1.text()), "The 'DNS Server 1' entry is not valid", "Invalid Data"},
        {!mdlZLCommon::IsValidHost(fDNS2.text()), "The 'DNS Server 2' entry is not valid", "Invalid Data"},
    };
    for (const Check& c : checks) {
        if (!c.failed)
            continue;
        MsgBox(QLatin1String(c.text), ZlButtons::OK, QLatin1String(c.title));
        mdlZLAdmin::ChangesMade = false;
        froverid_check.setFocus();
        return false;
    }
    return true;
}

// Turns the counts into one line per reason that occurred. With inUse 2, noName 0 and refused 1
// the result has two lines, the first "2 recipients or groups kept no mailbox: the name is in
// use". With nothing passed over the text is empty, so the caller tests Total before showing a
// box.
QString edit_roverid::PassedOverText(const PassedOver& why)
{
    const struct {
        qint32 count;
        const char* reason;
    } reasons[] = {{why.inUse, "the name is in use"},
                   {why.noName, "the name is no mailbox name"},
                   {why.refused, "a folder of that name is refused"}};
    QStringList lines;
    for (const auto& r : reasons)
        if (r.count > 0)
            lines << QStringLiteral("%1 recipients or groups kept no mailbox: %2").arg(r.count).arg(QLatin1String(r.reason));
    return lines.join(QStringLiteral("\r\n"));
}

// Reads the taken names once, then sorts each batch of keys into those that get a row and those
// passed over, and inserts the former in a transaction of their own. The names are kept up to date
// in memory along the way, so both lists are judged against the rows added before them. The result
// is the sum of the three counts, with or without why.
qint32 edit_roverid::EnableForEveryone(const QStringList& recipients, const QStringList& groups, PassedOver* why)
{
    PassedOver passed;
    // The row only when the key has no local mailbox; the guard holds should
    // another program have made one since the names were read.
    const QString insert =
        QStringLiteral(
            "INSERT INTO \"mailboxes\" (\"zluser\", \"mailuser\", \"local_mailbox\", \"password\", \"server\", "
            "\"remove\", \"domain_mailbox\", \"uidl\") SELECT ?, ?, ") +
        mdlDatabase::SqlFalse() + QStringLiteral(", '', '', ") + mdlDatabase::SqlFalse() +
        QStringLiteral(
            ", '', '' WHERE NOT EXISTS (SELECT 1 FROM \"mailboxes\" WHERE \"server\" = '' AND \"zluser\" = ?)");
    // Whether another local mailbox carries a key's name is the one owner
    // test's to say, never the engine's collation: SQLite's folds A-Z only,
    // so "ſam" and "sam" would each get a row and mail to one pages the other.
    std::optional<MailboxNames::LocalNames> names;
    // Built inside the guard because it reads the database. Should the guard run it again, emplace
    // constructs the set afresh instead of adding to an earlier one.
    Guarded("edit_roverid apply", [&] { names.emplace(*mdlZLAdmin::AdminDb); });
    const auto branch = [&](const QStringList& keys, const QString& label) {
        // A list of 250 keys gives batches of 100, 100 and 50, since mid returns what is left. An
        // empty list never enters the loop, so batch.last() always has an element.
        for (qsizetype start = 0; start < keys.size(); start += 100) {
            const QStringList batch = keys.mid(start, 100);
            mdlZLAdmin::ShowWait(label + batch.last());
            // Judged before the batch runs, so that a repeat of the batch
            // inserts the same rows.
            QStringList fresh;
            // A key leaves at the first test that applies, so it is logged and counted once at
            // most. The folder under the name is looked at last, when the name itself has been
            // accepted.
            for (const QString& key : batch) {
                // Neither logged nor counted: such a key does not show up among those passed over.
                if (names->OwnName(key))
                    continue;
                // A key an older import let in that the mail server refuses
                // as a mailbox name names no mailbox.
                if (const QString refusal = MailboxFolders::NameRefusal(key); !refusal.isEmpty()) {
                    logPassedOver(key, refusal);
                    ++passed.noName;
                } else if (const auto holder = names->OtherOwner(key, key)) {
                    logPassedOver(key, QStringLiteral("That mailbox name is already in use by \"") +
                                           mdlZLErrorLogging::CleanText(*holder) + QLatin1Char('"'));
                    ++passed.inUse;
                } else if (const QString line = MailboxFolders::Refusal(key); !line.isEmpty()) {
                    // Whose alias or mailbox the folder is cannot be read
                    // through a refused folder: the row would give this key
                    // mail the mail server refuses, or another's.
                    logPassedOver(key, line);
                    ++passed.refused;
                } else {
                    fresh << key;
                    // Noted at once, before the row exists, so that the next keys of this batch
                    // already see the name as taken. Waiting for the insert would let two keys
                    // with the same mailbox name into one transaction.
                    names->Take(key, key);
                }
            }
            // The guard stands around the transaction, so a repeat runs the whole batch again,
            // never half of it. A batch that fails in the end leaves the earlier batches in place.
            Guarded("edit_roverid apply", [&] {
                mdlZLAdmin::AdminDb->Transaction([&] {
                    // The key is bound three times: as zluser, as mailuser, and in the NOT EXISTS
                    // test. For "sam" this adds a mailbox sam belonging to sam, or no row if sam
                    // has a local one by then.
                    for (const QString& key : fresh)
                        mdlZLAdmin::AdminDb->Execute(insert, -1, {key, key, key});
                });
            });
            // Lets the window repaint between batches, outside any transaction.
            QCoreApplication::processEvents();
        }
    };
    // Recipients go first, so a recipient takes a disputed name ahead of a group.
    branch(recipients, QStringLiteral("Updating recipient: "));
    branch(groups, QStringLiteral("Updating group: "));
    // Has no condition: the mail service is switched on for each row of users, including keys that
    // were passed over above.
    Guarded("edit_roverid apply", [] {
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("UPDATE \"users\" SET \"mail_service\" = ") +
                                     mdlDatabase::SqlTrue());
    });
    if (why)
        *why = passed;
    return passed.Total();
}

void edit_roverid::apply_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    if (!checksPass())
        return;
    logchange(QStringLiteral("RovErid/Settings"), QStringLiteral("Modified"));
    // Both choices are read before processEvents can let a click in, so the stored settings and
    // the work after them agree.
    const bool enabled = froverid_check.isChecked();
    const bool fixedDns = optStaticDns.isChecked();
    UpdateSettings(
        {{QStringLiteral("roverid_enabled"), VbValue(enabled)},
         {QStringLiteral("domain"), VbValue(ZlText::CutChars(fdomain.text(), 80).trimmed())},
         {QStringLiteral("postmaster"), VbValue(ZlText::CutChars(fPostmaster.text(), 80).trimmed())},
         {QStringLiteral("smtp_relay"), VbValue(ZlText::CutChars(fRelayServer.text(), 250).trimmed())},
         {QStringLiteral("mail_processing_interval"), VbValue(std::clamp(LeadingNumber(fInterval.text()), 1, 1440))},
         {QStringLiteral("relay_mail"), VbValue(fRelay.isChecked())},
         {QStringLiteral("dns1"), VbValue(fixedDns ? fDNS1.text().trimmed() : NoDns)},
         {QStringLiteral("dns2"), VbValue(fixedDns ? fDNS2.text().trimmed() : NoDns)}},
        "edit_roverid apply");
    QCoreApplication::processEvents();
    if (enabled) {
        // MailBoxes by the home's rule, as the mail page makes it: the
        // operator's link there is the folder.
        MailboxFolders::MakeBoxes();
        // Made when missing, inside the folders on its way as the home's rule
        // opens them (never through a link, nor into a folder others may write).
        for (const char* folder : {"MailIn", "MailOut"})
            OwnFolder(ctx().DB_Dir + QLatin1String(folder), OwnFolder::Rule::Owned, FolderMaker::kMode);
        // In this branch a difference can only mean that the interface was off before, so applying
        // other settings while it stays on asks nothing.
        if (enabled != enabledState_ &&
            MsgBox(QStringLiteral("Do you want this interface to be enabled for ALL existing recipients and groups?"),
                   ZlButtons::YesNo, QStringLiteral("Enable For Everyone")) == ZlAnswer::Yes) {
            // The keys are taken from the main window's tree; without a main window null nodes are
            // passed on.
            treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
            PassedOver passed;
            EnableForEveryone(ChildTexts(form ? form->RecipientsNode : nullptr),
                              ChildTexts(form ? form->GroupsNode : nullptr), &passed);
            // EnableForEveryone leaves its last progress text up, so it is taken down before the
            // result box.
            HideWait();
            if (passed.Total() > 0)
                MsgBox(PassedOverText(passed), ZlButtons::OK, QStringLiteral("Enable For Everyone"));
        }
    } else {
        Guarded("edit_roverid apply", [] {
            AdminDb->Execute(QStringLiteral("UPDATE \"control\" SET \"roverid_run\" = ") + mdlDatabase::SqlFalse());
        });
        QCoreApplication::processEvents();
        // The question defaults to No because a Yes deletes mailbox rows.
        if (enabled != enabledState_ &&
            MsgBoxDefaultNo(QStringLiteral("Do you want this interface to be disabled for ALL existing recipients and "
                                           "groups?  WARNING: This option will remove any mailboxes that have been "
                                           "configured for any existing recipients"),
                            QStringLiteral("Disable For Everyone")) == ZlAnswer::Yes)
            Guarded("edit_roverid apply", [] {
                // Limited to local mailboxes, those with an empty server, whose zluser is in
                // users. Rows that name a server stay.
                AdminDb->Execute(
                    QStringLiteral("DELETE FROM \"mailboxes\" WHERE \"server\" = '' AND \"zluser\" IN "
                                   "(SELECT \"user\" FROM \"users\")"));
            });
    }
    // Set only now, since both branches compare against the old state, and set whatever was
    // answered, so the same change is not asked about twice.
    enabledState_ = enabled;
    MarkClean();
    HideWait();
    froverid_check.setFocus();
}

}  // namespace zladmin
