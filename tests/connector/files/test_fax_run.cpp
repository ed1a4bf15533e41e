// The fax runs in process, on both engines, over a scripted fax control in
// virtual time: the verdict of each call's statuses, the failure lines and
// their numbers, the class by modem_settings, the page cut, the dial
// characters, the hang-up after every message, "(auto)" stored as ATZ,
// and connector 1's shared modem.
#include "connector/DialFormDb.h"
#include "connector/files/FaxModemControl.h"
#include "connector/files/FaxRunStart.h"
#include "connector/files/FileDelivery.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A control whose call follows a script of (second, status) after Send;
// time passes only in the run's pauses.
// What the test reads of the runs' controls (each run has its own).
struct FaxSeen {
    int abandons = 0, sends = 0;
    QString lastNumber, lastInit, text;
    QString textFile;          // the file the fax was made of, as handed over
    mode_t folderMode = 0;     // the mode of its folder while the run holds it
    qint32 lastClass = 0;
};

struct ScriptedFax : FaxModemControl {
    struct Step {
        int at;
        FaxStatus status;
    };
    explicit ScriptedFax(FaxSeen& seen, ScriptedFax*& alive) : seen_(seen), alive_(alive) { alive_ = this; }
    ~ScriptedFax() override { alive_ = nullptr; }
    QList<Step> script;
    QList<Step> pending;
    int now = 0;  // virtual seconds
    bool busyLine = false;
    FaxStatus current;
    FaxSeen& seen_;
    ScriptedFax*& alive_;
    int& abandons = seen_.abandons;
    int& sends = seen_.sends;
    QString& lastNumber = seen_.lastNumber;
    QString& lastInit = seen_.lastInit;
    QString& text = seen_.text;
    qint32& lastClass = seen_.lastClass;

    void ConvertTextFile(const QString& faxFile, const QString& textFile) override
    {
        seen_.textFile = textFile;
        struct stat folder {};
        seen_.folderMode = ::lstat(QFile::encodeName(QFileInfo(textFile).absolutePath()).constData(), &folder) == 0
                               ? folder.st_mode & 07777
                               : 0;
        QFile in(textFile);
        text = in.open(QIODevice::ReadOnly) ? QString::fromLatin1(in.readAll()) : QString();
        QFile out(faxFile);
        if (out.open(QIODevice::WriteOnly))
            out.write("II*");
    }
    void Send() override
    {
        ++sends;
        lastNumber = Number;
        lastInit = InitString;
        lastClass = FaxClass;
        current = FaxStatus();
        pending = script;
        for (Step& s : pending)
            s.at += now;
    }
    FaxStatus Status() const override { return current; }
    qint32 Idle() const override { return busyLine ? 0 : 1; }
    void Abandon() override
    {
        ++abandons;
        pending.clear();
    }
    void advance()
    {
        ++now;
        while (!pending.isEmpty() && pending.first().at <= now) {
            current = pending.takeFirst().status;
            if (StatusEvent)
                StatusEvent(current);
        }
    }
};

FaxStatus st(qint32 code, qint32 result = 99, const char* desc = "", qint16 pages = 0)
{
    FaxStatus s;
    s.StatusCode = code;
    s.ResultCode = result;
    s.Description = QString::fromLatin1(desc);
    s.PagesSent = pages;
    s.StatusText = QStringLiteral("status %1").arg(code);
    return s;
}

class FaxRunTest : public DialFormDb {
protected:
    ScriptedFax* live = nullptr;  // the control of the run in work
    FaxSeen seen;
    FaxSeen* fax = &seen;
    QList<ScriptedFax::Step> script;
    int pauses = 0;
    bool busyLine = false;

    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        FileDelivery::RegisterProtocols();
        FileDelivery::NewFaxControl = [this] {
            auto c = std::make_unique<ScriptedFax>(seen, live);
            c->script = script;
            c->busyLine = busyLine;
            return std::unique_ptr<FaxModemControl>(std::move(c));
        };
        FileDelivery::FaxPause = [this](double) {
            ++pauses;
            if (live)
                live->advance();
        };
    }
    void TearDown() override
    {
        FileDelivery::NewFaxControl = nullptr;
        FileDelivery::FaxPause = nullptr;
        DialFormDb::TearDown();
    }
    void addFaxCarrier(const QString& key, const QString& settings, int maxchars = 0, const QString& init = "ATZ")
    {
        db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", "
                    "\"failover\", \"retries\", \"message_limit\", \"max_pin_length\", \"maxchars\", \"init_string\") "
                    "VALUES (?, 'fax', ?, '', '', 0, 0, 0, ?, ?)",
                    -1, {key, settings, maxchars, init});
    }
    int count(const QString& text) const { return ownLog().count(text); }
    // Connector 1 with fax carrier D on line 2, not dedicated, with dial-up
    // coordinated; the control row says whether dial-up has line 1. The
    // row's id.
    int connectorOneOnASharedLine(bool dialUpHasTheLine)
    {
        mdlDial::ConnectorNumber = 1;
        form->ConnectorNumberText = "1";
        script = {{1, st(18)}, {2, st(16, 0)}};
        addFaxCarrier("D", "2");
        const int id = addMessage("D", "x");
        db->Execute("UPDATE \"dialers\" SET \"carrier\" = 'D', \"dedicated\" = FALSE WHERE \"num\" = 1");
        db->Execute(QStringLiteral("UPDATE \"control\" SET \"dialer1_in_use\" = %1")
                        .arg(dialUpHasTheLine ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
        form->UseDun = true;
        form->CoordinateDun = true;
        return id;
    }
};
ZL_DB_ENGINES(FaxRunTest);

TEST_P(FaxRunTest, TheVerdictOfEachCall)
{
    struct Case {
        const char* name;
        QList<ScriptedFax::Step> script;
        bool sent;
        const char* line;
        int abandons;
    } cases[] = {
        {"sent", {{2, st(6)}, {4, st(10)}, {9, st(18, 99, "", 1)}, {10, st(16, 0, "success", 1)}}, true, "Fax sent", 0},
        {"busy", {{1, st(6)}, {2, st(16, 1, "number busy or modem in use")}}, false,
         "Description: number busy or modem in use - 16.1.0", 0},
        {"no page, result 0", {{1, st(6)}, {3, st(16, 0, "success")}}, false, "Description: success - 16.0.0", 0},
        {"page but failed", {{1, st(6)}, {2, st(18)}, {3, st(16, 3, "invalid modem response", 1)}}, false,
         "Description: invalid modem response - 16.3.1", 0},
        {"never connects", {{1, st(6)}}, false, "Description: Could not connect - 6.99.0", 1},
        {"no word at all", {}, false, "Description: Could not connect - 0.99.0", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QStringLiteral("FX%1").arg(n++);
        script = c.script;
        seen.abandons = 0;
        addFaxCarrier(key, "2.0");
        const int id = addMessage(key, "Rack 7 hot");
        sendPass(key);
        EXPECT_EQ(colFlag(id, "sent"), c.sent) << ownLog().toStdString();
        EXPECT_EQ(count(QString::fromLatin1(c.line) + "\r\n"), 1) << ownLog().toStdString();
        EXPECT_EQ(fax->abandons, c.abandons);
        if (!c.sent) {
            EXPECT_EQ(col(id, "retries"), "1");
        }
    }
    EXPECT_EQ(fax->lastNumber, "555");
    EXPECT_TRUE(ownLog().contains("Start connection to carrier: FX0\r\n"));
    EXPECT_EQ(count("Sending via fax\r\n"), 6);
    EXPECT_TRUE(ownLog().contains("Faxmodem set to class 2.0\r\n"));
    EXPECT_TRUE(ownLog().contains("status 18\r\n"));
    EXPECT_TRUE(messageLog().contains("SUCCESSFUL Stn:1 To:bob Frm:alice DB Msg:Rack 7 hot Sent Msg:Rack 7 hot"));
    EXPECT_EQ(count("Hanging up modem\r\n"), 6);
    EXPECT_EQ(count("Modem hung up\r\n"), 6);
}

TEST_P(FaxRunTest, ClassPageNumberAndInitString)
{
    script = {{1, st(18)}, {2, st(16, 0)}};
    struct Case {
        const char* settings;
        qint32 faxClass;
    } classes[] = {{"2.0", 3}, {"20", 3}, {"2", 2}, {" 2", 1}, {"2.1", 1}, {"1", 1}, {"", 1}};
    int n = 0;
    for (const Case& c : classes) {
        const QString key = QStringLiteral("C%1").arg(n++);
        addFaxCarrier(key, QString::fromLatin1(c.settings));
        addMessage(key, "x");
        sendPass(key);
        EXPECT_EQ(fax->lastClass, c.faxClass) << c.settings;
    }
    // The smaller maxchars cuts the page; 0 is no cut.
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 4 WHERE \"user\" = 'bob'");
    addFaxCarrier("P", "2", 6);
    addMessage("P", "abcdefgh");
    sendPass("P");
    EXPECT_EQ(fax->text, "abcd\r\n");
    db->Execute("UPDATE \"users\" SET \"maxchars\" = 0 WHERE \"user\" = 'bob'");
    addFaxCarrier("P0", "2", 0);
    addMessage("P0", "abcdefgh");
    sendPass("P0");
    EXPECT_EQ(fax->text, "abcdefgh\r\n");

    // "(auto)" is stored as ATZ and the same run dials with it.
    addFaxCarrier("A", "2", 0, "(auto)");
    db->Execute("UPDATE \"dialers\" SET \"dial_prefix\" = ' 9, ' WHERE \"num\" = 3");
    addMessage("A", "x");
    sendPass("A");
    EXPECT_EQ(value("SELECT \"init_string\" FROM \"carriers\" WHERE \"carrier\" = 'A'"), "ATZ");
    EXPECT_EQ(fax->lastInit, "ATZ");
    EXPECT_EQ(fax->lastNumber, "9,555");

    // A number that is no dial string is never dialled, nor one with a
    // line break after it.
    addFaxCarrier("N", "2");
    for (const char* id : {"555;ATH", "555\n"}) {
        SCOPED_TRACE(id);
        db->Execute("UPDATE \"users\" SET \"id\" = ? WHERE \"user\" = 'bob'", -1, {QString::fromLatin1(id)});
        const int bad = addMessage("N", "x");
        const int sendsBefore = fax->sends;
        sendPass("N");
        EXPECT_EQ(fax->sends, sendsBefore);
        EXPECT_TRUE(ownLog().contains("Invalid fax number\r\n"));
        EXPECT_TRUE(colFlag(bad, "sent"));
        EXPECT_TRUE(colFlag(bad, "error"));
    }
}

TEST_P(FaxRunTest, HangsUpAfterEveryMessageWaitingForTheLine)
{
    // A line that never goes idle: ten polls, the call abandoned, ten more.
    busyLine = true;
    script = {{1, st(18)}, {2, st(16, 0)}};
    addFaxCarrier("H", "2");
    addMessage("H", "x");
    db->Execute("INSERT INTO \"messages\" (\"user\", \"frm\", \"message\", \"carrier\", \"scheduled\", \"sent\", \"lock\", "
                "\"dialer\", \"last_try\", \"station\") VALUES ('nobody', 'alice', 'y', 'H', TRUE, FALSE, FALSE, 0, "
                "'2000-01-01 00:00:00', 1)");
    sendPass("H");
    EXPECT_EQ(count("Hanging up modem\r\n"), 2);  // the unknown recipient's too
    EXPECT_EQ(count("Modem hung up\r\n"), 2);
    EXPECT_EQ(fax->abandons, 2);
    EXPECT_EQ(count("No user record for message. Marking message as bad\r\n"), 1);
}

TEST_P(FaxRunTest, ConnectorOneSharesItsModemWithDialUp)
{
    const int id = connectorOneOnASharedLine(true);
    form->Dialer1InUse = true;
    form->Send();
    EXPECT_FALSE(colFlag(id, "lock"));
    EXPECT_FALSE(colFlag(id, "sent"));
    EXPECT_EQ(fax->sends, 0);
}

TEST_P(FaxRunTest, ConnectorOneTakesAFreeLineForItsRun)
{
    const int id = connectorOneOnASharedLine(false);
    bool inUseDuring = false;
    FileDelivery::FaxPause = [&](double) {
        inUseDuring = inUseDuring || flagOf("SELECT \"dialer1_in_use\" FROM \"control\"");
        if (live)
            live->advance();
    };
    form->Send();
    mdlZLErrorLogging::FlushLogQueues();
    EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
    EXPECT_TRUE(inUseDuring);
    EXPECT_FALSE(flagOf("SELECT \"dialer1_in_use\" FROM \"control\""));
}

}  // namespace

// The run's files are its own, in a folder of its own (0700, a fresh name)
// inside the home's tmp/, never the system's shared /tmp, and the folder
// goes when the run ends. A tmp/ the home's rule refuses (another account's
// link at its name) gives the run no folder: nothing is written where the
// link leads, the message is not sent, the folder's line says why and the
// connector halts on the run's file error.
TEST_P(FaxRunTest, TheRunsFilesAreItsOwnInTheHomesTmp)
{
    script = {{1, st(18, 99, "", 1)}, {2, st(16, 0, "success", 1)}};
    addFaxCarrier("FX", "2");
    const int sent = addMessage("FX", "Rack 7 hot");
    sendPass("FX");
    EXPECT_TRUE(colFlag(sent, "sent")) << ownLog().toStdString();
    const QString tmp = path(QStringLiteral("tmp"));
    EXPECT_EQ(QFileInfo(QFileInfo(seen.textFile).absolutePath()).absolutePath(), tmp) << seen.textFile.toStdString();
    EXPECT_TRUE(QFileInfo(seen.textFile).dir().dirName().startsWith(QStringLiteral("zlfax3-")));
    EXPECT_EQ(seen.folderMode, 0700u);
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Rack 7 hot"))) << seen.text.toStdString();
    EXPECT_TRUE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());

    if (::geteuid() != 0)
        GTEST_SKIP() << "planting another account's link takes root";
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(tmp).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(tmp).constData(), 4242, 4242), 0);
    seen.textFile.clear();
    const int refused = addMessage("FX", "Rack 8 hot");
    // The file error of a run without its folder halts the connector, as
    // any path error of the run does.
    EXPECT_THROW(sendPass("FX"), Halted);
    mdlZLErrorLogging::FlushLogQueues();
    EXPECT_TRUE(ownLog().contains("Program Halted. File/Directory error: 75 Path/File access error in Procedure: SendFax"))
        << ownLog().toStdString();
    EXPECT_FALSE(colFlag(refused, "sent"));
    EXPECT_TRUE(seen.textFile.isEmpty()) << seen.textFile.toStdString();
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
    const QString line = QStringLiteral("Folder is a link - not used: ") + tmp + QLatin1Char('/');
    EXPECT_TRUE((ownLog() + messageLog()).contains(line)) << ownLog().toStdString() << messageLog().toStdString();
}

namespace {

// A run that ended without its clean-up (killed, halted, stopped in its
// call) left its folder in tmp/, with the page text and the fax file. The
// next run of the stem, and the connector's start for both of its stems,
// remove such folders of the connector's own, with what they hold; a
// folder of another name, another connector's, another account's, and a
// link (its target untouched) stay as they stand.
TEST_P(FaxRunTest, WhatARunThatEndedAbnormallyLeftGoesAtTheNextRunOrStart)
{
    script = {{1, st(18, 99, "", 1)}, {2, st(16, 0, "success", 1)}};
    addFaxCarrier("FX", "2");
    const QString tmp = path(QStringLiteral("tmp/"));
    const QString elsewhere = path(QStringLiteral("elsewhere/"));
    const bool root = ::geteuid() == 0;
    const auto plant = [&](const QString& name) {
        ASSERT_TRUE(FixtureModes::Folder(tmp + name, 0700));
        writeFile(tmp + name + QStringLiteral("/D3Fax.txt"), "Rack 6 hot");
        writeFile(tmp + name + QStringLiteral("/D3Fax.fmf"), "II*");
    };
    const auto entries = [&] {
        QStringList names = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
        names.sort();
        return names;
    };
    struct Road {
        const char* what;
        QStringList removed;  // of the planted folders of connector 3
        std::function<void()> run;
    } roads[] = {
        {"the next fax run", {"zlfax3-a1B2c3"},
         [&] {
             const int id = addMessage("FX", "Rack 7 hot");
             sendPass("FX");
             EXPECT_TRUE(colFlag(id, "sent")) << ownLog().toStdString();
         }},
        {"the connector's start", {"zlfax3-a1B2c3", "zlfaxsrv3-Zz9yY8"},
         [&] { FaxRunStart::RemoveLeftoverFolders(QStringLiteral("3")); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        QDir(tmp).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(FixtureModes::Folder(tmp, 0750));
        ASSERT_TRUE(FixtureModes::Folder(elsewhere, 0750));
        writeFile(elsewhere + QStringLiteral("kept.txt"), "kept");
        QStringList kept = {"zlfax3-abc", "zlfax33-a1B2c3", "zlfax3-a1B2c3x", "zlfax3-a1B2c_", "zlfaxsrv3-Zz9yY8"};
        for (const QString& name : road.removed)
            kept.removeAll(name);
        for (const QString& name : QStringList(road.removed) + kept)
            plant(name);
        writeFile(tmp + QStringLiteral("zlfax3-file00"), "a file of the form");
        kept << QStringLiteral("zlfax3-file00");
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(tmp + "zlfax3-link00").constData()), 0);
        kept << QStringLiteral("zlfax3-link00");
        if (root) {
            plant(QStringLiteral("zlfax3-other0"));
            ASSERT_EQ(::chown(QFile::encodeName(tmp + "zlfax3-other0").constData(), 4242, 4242), 0);
            kept << QStringLiteral("zlfax3-other0");
        }
        kept.sort();
        road.run();
        EXPECT_EQ(entries(), kept);
        for (const QString& name : kept)
            if (QFileInfo(tmp + name).isDir() && !QFileInfo(tmp + name).isSymLink()) {
                EXPECT_EQ(readFile(tmp + name + QStringLiteral("/D3Fax.txt")), "Rack 6 hot") << name.toStdString();
            }
        EXPECT_EQ(readFile(elsewhere + QStringLiteral("kept.txt")), "kept");
    }
}

}  // namespace
