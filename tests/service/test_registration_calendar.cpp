// The first pass's module registrations in the three run modes, and the
// calendar jobs with a recording stand-in for the configuration sync:
// minute counts, export kinds and folders, the archive that marks messages
// only once their file is in the archive folder, the hourly log ping.
#include "ServiceFixture.h"

#include "shared/mdlZLCommon.h"
#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"

namespace {

// The sync's methods, recorded; the messages export writes a real file.
class RecordingForm : public frmZephlink {
public:
    // One entry for each recorded call, in call order, with the argument a test checks where there
    // is one: a file name, the messages' age or the copy's destination. The tests compare whole
    // entries, so a changed wording here must be changed there too.
    QStringList calls;
    QList<qint64> marked;
    bool writeMessages = true;
    void SyncImport() override { calls << QStringLiteral("import"); }
    // Besides the messages, this is the one export that leaves a file: the archive test counts a
    // carriers file in the archive folder. The other kinds only record that they were called.
    void ExportCarriers(const QString& f) override { calls << QStringLiteral("carriers ") + QFileInfo(f).fileName(); touch(f); }
    void ExportCarrierTemplates(const QString& f) override { calls << QStringLiteral("carrier-templates"); }
    void ExportRecipients(const QString& f) override { calls << QStringLiteral("recipients"); }
    void ExportRecipientTemplates(const QString& f) override { calls << QStringLiteral("recipient-templates"); }
    void ExportGroups(const QString& h, const QString& m) override { calls << QStringLiteral("groups"); }
    void ExportMailboxes(const QString& f) override { calls << QStringLiteral("mailboxes"); }
    void ExportOnCall(const QString& f) override { calls << QStringLiteral("oncall"); }
    void ExportAhm(const QString& f) override { calls << QStringLiteral("adhocmap"); }
    void ExportSecurity(const QString& f) override { calls << QStringLiteral("security"); }
    // The two ids are fixed, so the archive test can tell that exactly the ids handed out here
    // come back through MarkMessagesArchived, and that none do when the archive folder is refused.
    QList<qint64> ExportMessages(const QString& f, qint32 age) override
    {
        calls << QStringLiteral("messages %1").arg(age);
        if (writeMessages)
            touch(f);
        return {11, 12};
    }
    void MarkMessagesArchived(const QList<qint64>& ids) override { marked << ids; }
    // Records the destination and copies nothing, so a test may name folders such as /x/two/ that
    // do not exist.
    void CopyExportFiles(const QString& src, const QString& dst, qint64 run) override
    {
        calls << QStringLiteral("copy ") + dst;
    }
    static void touch(const QString& f)
    {
        QFile file(f);
        if (file.open(QIODevice::WriteOnly))
            file.write("row\r\n");
    }
};

// Replaces the form's hidden program start with a recorder that also edits procs.states. Code that
// starts an install or uninstall and then looks for its effect finds it at once, without a real
// program or unit.
class Registration : public ServiceDb {
protected:
    void SetUp() override
    {
        ServiceDb::SetUp();
        if (HasFatalFailure())
            return;
        exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = TRUE"));
        // A registration takes effect at once in these tests.
        form->startHidden = [this](const QString& p, const QStringList& a) {
            // The folder is dropped and the arguments are joined by single blanks: zlconnector3 in
            // any folder with install and nobody is recorded as "zlconnector3 install nobody".
            const QString name = QFileInfo(p).fileName();
            started << name + (a.isEmpty() ? QString() : QLatin1Char(' ') + a.join(QLatin1Char(' ')));
            // endsWith takes both spellings, "uninstall" and "/uninstall". value(0) is an empty
            // string when there are no arguments, so such a start is recorded and changes no
            // state.
            if (a.value(0).endsWith(QLatin1String("uninstall")))
                procs.states.remove(name);
            // State 1 is what the watch test below plants for a unit that is registered but
            // stopped.
            if (a.value(0) == QLatin1String("install") || a.value(0) == QLatin1String("/reinstall"))
                procs.states[name] = 1;
        };
    }
};

// Both modes remove the modules' units, whether their state is 1 or 4. Only Application removes
// zephlink's own unit as well; under ZLService that unit has to stay.
TEST_P(Registration, DesktopAndZLServiceRemoveTheModuleUnits)
{
    for (const QString& mode : {QStringLiteral("Application"), QStringLiteral("ZLService")}) {
        SCOPED_TRACE(mode.toStdString());
        ctx().Run_Type = mode;
        procs.states = {{QStringLiteral("zlsched"), 4}, {QStringLiteral("zlmailserver"), 1},
                        {QStringLiteral("zlconnector5"), 1}, {QStringLiteral("zephlink"), 4}};
        // The recorder appends, so without this the second mode's exact comparison would still
        // hold the first mode's commands.
        started.clear();
        form->FirstPass = true;
        form->Switches = ServiceSwitches::Read();
        form->RegisterModules();
        QStringList expected = {QStringLiteral("zlsched uninstall"), QStringLiteral("zlmailserver /uninstall"),
                                QStringLiteral("zlconnector5 uninstall")};
        if (mode == QLatin1String("Application"))
            expected << QStringLiteral("zephlink uninstall");
        EXPECT_EQ(started, expected);
        EXPECT_LT(clock, 1);  // every removal was seen at once
    }
}

// The account and password wait scrambled in two fields of control. The commands may carry the
// account but never the password, the log may not show it either, and both fields must be empty
// afterwards.
TEST_P(Registration, NTServiceRegistersWithTheAccountOnlyAndEmptiesTheHandOver)
{
    ctx().Run_Type = QStringLiteral("NTService");
    exec(QStringLiteral("UPDATE \"control\" SET \"tempdata1\" = '") + mdlZLCommon::Scramble(QStringLiteral("nobody")) +
         QStringLiteral("', \"tempdata2\" = '") + mdlZLCommon::Scramble(QStringLiteral("secret")) + QStringLiteral("'"));
    setSwitch(QStringLiteral("Connector3_Run"), QStringLiteral("True"));
    setSwitch(QStringLiteral("RovErid_Run"), QStringLiteral("true"));
    // zlgascii is registered but not wanted, so its removal is the first command expected.
    // zlconnector9 is registered and switched on, so the exact list below has no command for it.
    procs.states = {{QStringLiteral("zlgascii"), 1}, {QStringLiteral("zlconnector9"), 4}};
    setSwitch(QStringLiteral("Connector9_Run"), QStringLiteral("true"));  // exists: left as it is
    form->openSnapshots();
    form->Switches = ServiceSwitches::Read();
    form->RegisterModules();
    // The order counts, as whole lists are compared. The doubled backslash is C++ escaping: the
    // argument is /user:.\nobody with a single one.
    EXPECT_EQ(started, (QStringList{QStringLiteral("zlgascii uninstall"), QStringLiteral("zlgmail install nobody"),
                                    QStringLiteral("zlmailserver /reinstall /user:.\\nobody"),
                                    QStringLiteral("zlconnector3 install nobody")}));
    // filter looks for the text anywhere in an entry, so the password would be found inside a
    // longer argument too.
    EXPECT_TRUE(started.filter(QStringLiteral("secret")).isEmpty());
    // Qt compares a null QString equal to an empty one, so this holds for either.
    EXPECT_EQ(value(QStringLiteral("SELECT \"tempdata1\" FROM \"control\"")), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT \"tempdata2\" FROM \"control\"")), QString());
    EXPECT_TRUE(logLines().filter(QStringLiteral("secret")).isEmpty());
    // Without an account: the bare verbs.
    procs.states.clear();
    started.clear();
    // Opened again so that the second round works from the emptied fields and not from the account
    // of the first.
    form->openSnapshots();
    form->RegisterModules();
    // contains on a string list compares whole entries: "zlconnector3 install nobody" would not
    // satisfy this, which is how the bare verb is proved.
    EXPECT_TRUE(started.contains(QStringLiteral("zlconnector3 install")));
    EXPECT_TRUE(started.contains(QStringLiteral("zlmailserver /reinstall")));
}

TEST_P(Registration, NTServiceWatchStartsUnitsThroughSystemctl)
{
    ctx().Run_Type = QStringLiteral("NTService");
    setSwitch(QStringLiteral("Connector3_Run"), QStringLiteral("True"));
    procs.states = {{QStringLiteral("zlconnector3"), 1}};  // registered, stopped
    exec(QStringLiteral("UPDATE \"dialers\" SET \"run\" = TRUE WHERE \"num\" = 3"));
    pass();
    // The program may be recorded as plain systemctl or under the file name ServiceHost gives for
    // it on this machine; either is accepted.
    EXPECT_TRUE(started.contains(QStringLiteral("systemctl start --no-block zlconnector3.service")) ||
                started.contains(QFileInfo(ServiceHost::SystemctlProgram()).fileName() +
                                 QStringLiteral(" start --no-block zlconnector3.service")));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Asking Connector3 service to start")));
}

// Runs the calendar on a made-up local time, 2030-05-06 12:00 plus `minutes`, so a test moves
// hours or days by setting a number and does not wait.
class Calendar : public ServiceDb {
protected:
    std::unique_ptr<frmZephlink> makeForm() override { return std::make_unique<RecordingForm>(); }
    // The cast holds because makeForm above makes the form; whatever it returns must stay a
    // RecordingForm.
    RecordingForm& rec() { return static_cast<RecordingForm&>(*form); }
    void SetUp() override
    {
        ServiceDb::SetUp();
        if (HasFatalFailure())
            return;
        base = QDateTime(QDate(2030, 5, 6), QTime(12, 0, 0));
        minutes = 0;
        // Reads `minutes` at each call, so later changes move the form's time. It is set before
        // Form_Load so that loading already sees this time and not the machine's. A form made by
        // newForm needs it set again.
        form->localNow = [this] { return base.addSecs(60 * minutes); };
        form->Form_Load();
    }
    // One main pass's calendar a minute later.
    void minute()
    {
        ++minutes;
        form->openSnapshots();
        form->Calendar();
    }
    QDateTime base;
    int minutes = 0;
};

TEST_P(Calendar, ExportCountsMinuteChanges)
{
    struct Case {
        int exportTime;
        QList<int> runsAt;  // minute changes that export, within the first 130
    };
    // With 60 the first export comes at the 61st minute change and the next 60 later, at the
    // 121st; a third would fall at 181, beyond the 130 tried. With 0 each change exports; that
    // case's list stays empty because its expectation is written out below.
    for (const Case& c : {Case{60, {61, 121}}, Case{0, {}}}) {
        SCOPED_TRACE(c.exportTime);
        exec(QStringLiteral("UPDATE \"settings\" SET \"export_enabled\" = TRUE, \"export_time\" = %1, \"import_enabled\" = FALSE")
                 .arg(c.exportTime));
        newForm();
        minutes = 0;
        form->localNow = [this] { return base.addSecs(60 * minutes); };
        form->Form_Load();
        QList<int> runs;
        for (int m = 1; m <= 130; ++m) {
            // The log keeps growing through a case, so an export in this minute shows as a changed
            // count, not as the line being there.
            const int before = int(logLines().count(QStringLiteral("Running synchronization export routine")));
            minute();
            if (logLines().count(QStringLiteral("Running synchronization export routine")) != before)
                runs << m;
            if (c.exportTime == 0 && m == 5)
                break;
        }
        if (c.exportTime == 0)
            EXPECT_EQ(runs, (QList<int>{1, 2, 3, 4, 5}));
        else
            EXPECT_EQ(runs, c.runsAt);
        QFile::remove(ctx().Log_Dir + QStringLiteral("Zephlink.log"));
    }
}

TEST_P(Calendar, ExportKindsByFlagAndEveryFolder)
{
    // The groups flag alone must bring four kinds: groups, mailboxes, on-call and the ad hoc map.
    // Folders 2 and 8 are set here, yet eight copies are expected, one for each folder. The time
    // of 0 makes the first minute export.
    exec(QStringLiteral("UPDATE \"settings\" SET \"export_enabled\" = TRUE, \"export_time\" = 0, \"export_carriers\" = FALSE, "
                        "\"export_recipients\" = FALSE, \"export_groups\" = TRUE, \"export_security\" = FALSE, "
                        "\"export_folder2\" = '/x/two/', \"export_folder8\" = '/x/eight/'"));
    minute();
    const QStringList calls = rec().calls;
    EXPECT_EQ(calls.mid(0, 4), (QStringList{QStringLiteral("groups"), QStringLiteral("mailboxes"), QStringLiteral("oncall"),
                                            QStringLiteral("adhocmap")}));
    EXPECT_EQ(calls.filter(QStringLiteral("copy ")).size(), 8);
    EXPECT_TRUE(calls.contains(QStringLiteral("copy /x/two/")));
    EXPECT_TRUE(calls.contains(QStringLiteral("copy /x/eight/")));
    EXPECT_FALSE(calls.contains(QStringLiteral("security")));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Finished synchronization export routine")));
}

// Each case gives the form another archive folder and takes it past midnight. An accepted folder
// must end with both files in it and the ids marked; a refused one with its reason logged, no
// messages exported, no ids marked and no file written.
TEST_P(Calendar, ArchiveMarksOnlyOnceTheFileIsInTheArchiveFolder)
{
    exec(QStringLiteral("UPDATE \"settings\" SET \"archive_db\" = TRUE, \"archive_after\" = 30"));
    struct Case {
        QString archiveDir;
        bool marks;
        QString line;
        bool openToOthers = false;
        bool link = false;
    };
    const QString open = path(QStringLiteral("Arch/open/"));
    // Whoever may write the archive folder's parent swaps it for a link to a
    // root-only folder: nothing is written there.
    const QString linked = path(QStringLiteral("Arch/linked/"));
    const QString rootOnly = path(QStringLiteral("Arch/rootonly/"));
    QList<Case> cases = {
        {path(QStringLiteral("Arch/new/")), true, QString()},
        // A folder that cannot be made: nothing marked, the messages wait.
        {QStringLiteral("/proc/zl-no-such/arch/"), false, QStringLiteral("Unable to move messages to archive")},
        // Nor one its group may write, whose files the archive import would trust.
        {open, false, QStringLiteral("Archive folder is writable by its group or others: ") + open, true},
        {linked, false, QStringLiteral("Archive folder is a link: ") + linked, false, true},
    };
    // The operator's own link (root's, on a way nobody else may write) is
    // followed; one a dropper could have put one level above is not.
    const auto trusted = TrustedFolder::Make();
    const QString t = trusted ? trusted->path() + QLatin1Char('/') : QString();
    // Where no such folder can be made, t stays empty and these two cases and the check of its
    // rootonly folder are left out; the other cases still run.
    if (trusted) {
        ASSERT_TRUE(TrustedFolder::PlantWays(t, QStringLiteral("arch")));
        cases.append({t + "arch/", true, QString()});
        // Here the link is a folder on the way, open/exp, and not the archive folder itself, so
        // the expected line names both.
        cases.append({t + "open/exp/arch/", false,
                      "Archive folder is reached through the link " + t + "open/exp: " + t + "open/exp/arch/"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archiveDir.toStdString());
        ctx().Archive_Dir = c.archiveDir;
        if (c.openToOthers) {
            FixtureModes::Folder(c.archiveDir);
            // Sets the mode outright, so the umask cannot take the group's write bit away as it
            // could when a folder is made.
            QFile::setPermissions(c.archiveDir, QFile::permissions(c.archiveDir) | QFile::WriteGroup);
        }
        if (c.link) {
            FixtureModes::Folder(rootOnly);
            // Mode 0700 would pass the check for group and others, so the refusal can come only
            // from the link.
            QFile::setPermissions(rootOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // The trailing slash is cut because a symbolic link cannot be created under a name
            // that ends in one.
            ASSERT_TRUE(QFile::link(rootOnly.chopped(1), linked.chopped(1)));
            TrustedFolder::Foreign(linked.chopped(1));  // the dropper's own where the test may give it away
        }
        // Without this a line logged by an earlier case could satisfy the checks of this one.
        QFile::remove(ctx().Log_Dir + QStringLiteral("Zephlink.log"));
        minutes = 0;
        newForm();
        form->localNow = [this] { return base.addSecs(60 * minutes); };
        form->Form_Load();
        // The next day, ten past midnight.
        minutes = 12 * 60 + 10;
        form->openSnapshots();
        form->Calendar();
        // Checks both directions: the export ran with the age of 30 from archive_after, or, for a
        // refused folder, was not called at all.
        EXPECT_TRUE(rec().calls.contains(QStringLiteral("messages 30")) == c.marks);
        EXPECT_EQ(rec().marked, c.marks ? (QList<qint64>{11, 12}) : QList<qint64>{});
        if (c.marks) {
            const QStringList files = QDir(c.archiveDir).entryList(QDir::Files);
            EXPECT_EQ(files.filter(QStringLiteral("messagesZephlink")).size(), 1) << files.join(QLatin1Char(',')).toStdString();
            EXPECT_EQ(files.filter(QStringLiteral("carriersZephlink")).size(), 1);
        } else {
            EXPECT_TRUE(logLines().contains(c.line)) << logLines().join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(logLines().contains(QStringLiteral("Unable to move messages to archive")));
            // A folder that does not exist lists as empty, so this holds for the /proc case; for
            // the linked case the listing follows the link into the root-only folder.
            EXPECT_TRUE(QDir(c.archiveDir).entryList(QDir::Files).isEmpty());
        }
        EXPECT_TRUE(logLines().contains(QStringLiteral("Updating archive database")));
        if (trusted) {
            EXPECT_TRUE(QDir(t + "rootonly").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        }
        // The work files are gone.
        EXPECT_TRUE(QDir(form->TempFolder).entryList(QDir::Files).isEmpty());
    }
}

TEST_P(Calendar, HourChangeLogsThePingAndRenewsTheConnection)
{
    // 59 minutes is 12:59, still the hour the form was loaded in; 60 is 13:00, the first change of
    // hour, and must log exactly one ping.
    minutes = 59;
    form->openSnapshots();
    form->Calendar();
    EXPECT_FALSE(logLines().contains(QStringLiteral("Log ping...")));
    minutes = 60;
    form->openSnapshots();
    form->Calendar();
    EXPECT_EQ(count(logLines(), QStringLiteral("Log ping...")), 1);
    EXPECT_FALSE(form->MainDb);
    EXPECT_DOUBLE_EQ(clock, 3);
    // The service's temporary folder is its own.
    EXPECT_EQ(QFileInfo(form->TempFolder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

// A TEST_P suite runs only once it is instantiated, so a further fixture class in this file needs
// its own line here.
ZL_DB_ENGINES(Registration);
ZL_DB_ENGINES(Calendar);

}  // namespace
