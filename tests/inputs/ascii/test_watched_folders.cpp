// The watched-folder scan on both engines: the four file types (Standard
// with "*" and a named user, Custom, Adding with its byte offsets, Changing
// with its date), oldest first, the scan's own files left alone, a missing
// folder, the batch files, a failing file moved to bad/, and symbolic links
// left alone; watched folders its group may write, others only when sticky,
// reached through no link but the operator's own.
#include "AsciiTest.h"
#include "RecordText.h"
#include "inputs/PatternCharCases.h"
#include "support/FixtureModes.h"
#include "support/ModesBindRoot.h"
#include "support/Plantings.h"
#include "support/ReadOnlyView.h"
#include "support/TrustedFolder.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class RecordingReporter : public ErrorReporter {
public:
    void HandleError(const ZlError& e, const QString& procedureText) override { seen << procedureText; }
    QStringList seen;
};

class WatchedTest : public AsciiTest {
protected:
    void SetUp() override
    {
        AsciiTest::SetUp();
        addCast();
        patterns(*state);
        w = path("W/");
    }
    void watch(const QString& user, const QString& frm, const QString& fname, int type, const QString& folder = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"asciitable\" (\"user\", \"frm\", \"fname\", \"fpath\", \"file_type\") "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    -1, {user, frm, fname, folder.isEmpty() ? w : folder, type});
    }
    void append(const QString& file, const QByteArray& data)
    {
        QFile f(w + file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(data);
    }
    static void setMtime(const QString& file, const QDateTime& t)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
    // A folder of the test's home with mode (set whatever the umask, the
    // set-group-ID and sticky bits too), ending with "/".
    QString groupFolder(const char* name, mode_t mode = 02775)
    {
        const QString folder = path(QString::fromLatin1(name) + QLatin1Char('/'));
        EXPECT_TRUE(FixtureModes::Folder(folder));
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        return folder;
    }
    QString w;
};

TEST_P(WatchedTest, AddingReadsWhatWasAppended)
{
    watch("*", "watcher", "app*", 2);
    append("app1.log", "TO:john|MSG:disk full\r\n");
    RizEdavi::scan_for_files(*state);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].value("frm"), "watcher");
    EXPECT_EQ(rows()[0].value("message"), "disk full");
    EXPECT_EQ(PlaceIn(readFile(w + "app1.log.ptr")), "23,24\r\n");
    append("app1.log", "TO:mary|MSG:two\r\nTO:john|MSG:three\r\nTO:jo");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), (QStringList{"disk full", "two", "three"}));
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(rows().size(), 3);
    // Emptied and written again, shorter: read from the start.
    writeFile(w + "app1.log", "TO:mary|MSG:new\r\n");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message").last(), "new");
    EXPECT_EQ(rows().size(), 4);
    EXPECT_FALSE(QFile::exists(w + "app1.log.ptr.ptr"));
    EXPECT_EQ(filesIn("W"), (QStringList{"app1.log", "app1.log.ptr"}));
}

TEST_P(WatchedTest, AddingCountsBytesOfUtf8)
{
    watch("*", "watcher", "u*.log", 2);
    append("u.log", QStringLiteral("TO:john|MSG:grüße\r\n").toUtf8());
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), QStringList{QStringLiteral("grüße")});
    EXPECT_EQ(PlaceIn(readFile(w + "u.log.ptr")), "21,22\r\n");
    append("u.log", QStringLiteral("TO:mary|MSG:ä\r\n").toUtf8());
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message").last(), QStringLiteral("ä"));
}

TEST_P(WatchedTest, FieldsAreCutInCharactersAsAReaderCountsThem)
{
    for (const QString& u : PatternCharCases::users())
        addUser({u});
    watch("*", "watcher", "c*.txt", 1);
    watch("*", "watcher", "a*.log", 2);
    const QByteArray text = PatternCharCases::text().toUtf8();
    const auto fields = [&] {
        QStringList out;
        for (const Row& r : rows())
            out << r.value("user") + QLatin1Char('|') + r.value("frm") + QLatin1Char('|') + r.value("message");
        return out;
    };
    int n = 0;
    for (const PatternCharCases::Rules& r : PatternCharCases::rules()) {
        SCOPED_TRACE(r.name);
        state->rizedavi_recipient = r.recipient;
        state->rizedavi_from = r.from;
        state->rizedavi_message = r.message;
        // A whole file, then one read as it grows: the read position moves
        // on by the bytes of the characters each record used up.
        ++n;
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        writeFile(w + QStringLiteral("c%1.txt").arg(n), text);
        RizEdavi::scan_for_files(*state);
        EXPECT_EQ(fields(), PatternCharCases::expected()) << log().toStdString();

        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        const QString grown = QStringLiteral("a%1.log").arg(n);
        append(grown, text);
        RizEdavi::scan_for_files(*state);
        EXPECT_EQ(fields(), PatternCharCases::expected());
        EXPECT_EQ(PlaceIn(readFile(w + grown + ".ptr")), QByteArray::number(text.size()) + ',' + QByteArray::number(text.size() + 1) + "\r\n");
        const PatternCharCases::Case last = PatternCharCases::cases().last();
        append(grown, (last.record + QStringLiteral("\r\n")).toUtf8());
        RizEdavi::scan_for_files(*state);
        EXPECT_EQ(fields(), PatternCharCases::expected() << last.user + QLatin1Char('|') + last.frm + QLatin1Char('|') + last.message);
    }
}

TEST(WatchedRecordCut, BytesOfCharsCutsAtWholeCharacters)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80" "abc");  // one character, two halves
    const QString marked = QStringLiteral("e\u0301bc");                     // a letter and its mark: one character
    struct Case { QString text; int chars; bool utf8; int bytes; };
    const Case cases[] = {
        {smile, 0, true, 0},
        {smile, 1, true, 4},  // the whole pair
        {smile, 2, true, 5},
        {smile, 3, true, 6},
        {smile, 99, true, 7},
        {marked, 1, true, 3},
        {marked, 2, true, 4},
        {QStringLiteral("a\r\nb"), 2, true, 2},  // CR and LF are one character each
        {QStringLiteral("gr\u00FC\u00DFe"), 3, true, 4},
        {QStringLiteral("gr\u00FC\u00DFe"), 3, false, 3},
        {QStringLiteral("ab"), -4, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RizEdavi::BytesOfChars(c.text, c.chars, c.utf8), c.bytes) << c.text.toStdString() << " " << c.chars;
}

TEST_P(WatchedTest, StandardMovesFilesInAsDropFiles)
{
    watch("*", "x", "s*.txt", 0);
    watch("john", "ops", "n*.txt", 0);
    writeFile(w + "s1.txt", "mary\r\nops\r\nhi");
    writeFile(w + "n1.txt", "hello");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(readFile(path("P/s1.asc")), "mary\r\nops\r\nhi");
    EXPECT_EQ(readFile(path("P/n1.asc")), "john\r\nops\r\nhello\r\n");
    EXPECT_TRUE(filesIn("W").isEmpty());
    // A drop file of that name still waits: the new file waits too.
    writeFile(w + "s1.txt", "second");
    writeFile(w + "n1.txt", "second");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(readFile(path("P/s1.asc")), "mary\r\nops\r\nhi");
    EXPECT_EQ(readFile(path("P/n1.asc")), "john\r\nops\r\nhello\r\n");
    EXPECT_EQ(filesIn("W"), (QStringList{"n1.txt", "s1.txt"}));
    EXPECT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("user"), (QStringList{"john", "mary"}));
}

TEST_P(WatchedTest, SymbolicLinksAreLeftAlone)
{
    watch("*", "x", "s*.txt", 0);
    watch("john", "ops", "n*.txt", 0);
    watch("*", "watcher", "c*.txt", 1);
    watch("*", "watcher", "a*.txt", 2);
    const QString outside = path("outside.txt");
    writeFile(outside, "TO:john|MSG:secret outside\r\n");
    const QStringList links{"s1.txt", "n1.txt", "c1.txt", "a1.txt"};
    for (const QString& name : links)
        ASSERT_TRUE(QFile::link(outside, w + name));
    RizEdavi::scan_for_files(*state);
    RizEdavi::scan_for_files(*state);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(filesIn("P").isEmpty());
    EXPECT_TRUE(filesIn("P/bad").isEmpty());
    const QString l = log();
    for (const QString& name : links) {
        EXPECT_TRUE(QFileInfo(w + name).isSymLink()) << name.toStdString();
        EXPECT_EQ(l.count("Symbolic link left alone: " + w + name), 1) << l.toStdString();
    }
    EXPECT_FALSE(l.contains("secret outside"));
}

TEST_P(WatchedTest, CustomReadsWholeFilesOldestFirst)
{
    watch("*", "watcher", "c*.txt", 1);
    writeFile(w + "c1.txt", "TO:john|MSG:newer\r\n");
    writeFile(w + "c2.txt", "TO:john|MSG:older a\r\nTO:mary|MSG:older b\r\nTO:jo");
    setMtime(w + "c2.txt", QDateTime::currentDateTime().addSecs(-60));
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), (QStringList{"older a", "older b", "newer"}));
    EXPECT_TRUE(filesIn("W").isEmpty());
    const QStringList names = column("ascii_file");
    EXPECT_TRUE(names[0].startsWith("c2.")) << names[0].toStdString();
}

TEST_P(WatchedTest, CustomCutByTheBudgetResumesWithoutRepeats)
{
    watch("*", "watcher", "c*.txt", 1);
    QByteArray content;
    for (int i = 0; i < 6; ++i)
        content += "TO:john|MSG:r" + QByteArray::number(i) + "\r\n";
    writeFile(w + "c1.txt", content);
    setMtime(w + "c1.txt", QDateTime::currentDateTime().addSecs(-60));
    // Two seconds pass per look at the clock: the 5-second budget ends the
    // reading after a few records.
    QDateTime now(QDate(2026, 5, 4), QTime(10, 0, 0));
    state->clock = [&now] {
        now = now.addSecs(2);
        return now;
    };
    RizEdavi::scan_for_files(*state);
    const int first = rows().size();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 6);
    EXPECT_TRUE(QFile::exists(w + "c1.txt.ptr"));
    for (int pass = 0; pass < 6 && QFile::exists(w + "c1.txt"); ++pass)
        RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), (QStringList{"r0", "r1", "r2", "r3", "r4", "r5"}));
    EXPECT_TRUE(filesIn("W").isEmpty());
}

// An offset record another account could have put beside a watched file
// chooses nothing: the file is neither read from its offset nor removed, the
// record stays as it is and its line is said once (a FIFO holds the scan
// up never); the scan's own record still resumes the reading. So in a
// folder of the service's and in one its group may write alike.
TEST_P(WatchedTest, APlantedOffsetRecordIsPassedOver)
{
    const QByteArray content = "TO:john|MSG:one\r\nTO:mary|MSG:two\r\n";
    const QByteArray record = QByteArray::number(content.size()) + ",18\r\n";
    for (const QString& folder : {w, groupFolder("shared1")}) {
        SCOPED_TRACE(folder.toStdString());
        db->Execute(QStringLiteral("DELETE FROM \"asciitable\""));
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        watch("*", "watcher", "c*.txt", 1, folder);
        for (const PlantingCase& c : PlantingCases()) {
            SCOPED_TRACE(c.name);
            QFile::remove(path(QStringLiteral("Logs/ZLGAscii.log")));
            writeFile(folder + "c1.txt", content);
            setMtime(folder + "c1.txt", QDateTime::currentDateTime().addSecs(-60));
            ASSERT_TRUE(Plant(c.kind, folder + "c1.txt.ptr", record, path(QStringLiteral("aside"))));
            RizEdavi::scan_for_files(*state);
            RizEdavi::scan_for_files(*state);
            EXPECT_TRUE(rows().isEmpty());
            EXPECT_EQ(readFile(folder + "c1.txt"), content);
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder + "c1.txt.ptr").constData(), &st), 0);
            EXPECT_EQ(c.kind == Planting::Link, S_ISLNK(st.st_mode));
            EXPECT_EQ(c.kind == Planting::Fifo, S_ISFIFO(st.st_mode));
            const QString line =
                QStringLiteral("File %1 - passed over: %2").arg(QLatin1String(c.why), folder + "c1.txt.ptr");
            EXPECT_EQ(log().count(line), 1) << log().toStdString();
            ASSERT_TRUE(QFile::remove(folder + "c1.txt.ptr"));
        }
        ASSERT_TRUE(Sound(folder + "c1.txt.ptr", record));
        RizEdavi::scan_for_files(*state);
        EXPECT_EQ(column("message"), QStringList{"two"});
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    }
}

// A watched folder is another application's: one its group may write is
// read as any other, one others may write is refused unless it is sticky,
// with its line once however many passes go by, and its files wait unread
// (no line for them every pass): the Standard type's too.
TEST_P(WatchedTest, AFolderItsGroupMayWriteIsReadAndOneOthersMayWriteOnlyWhenSticky)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool read;
    } cases[] = {{"shared1", 02775, true}, {"own", 0750, true}, {"sticky", 01777, true}, {"open", 0777, false},
                 {"others", 0757, false}};
    for (const Case& c : cases) {
        const QString folder = groupFolder(c.name, c.mode);
        watch("*", "watcher", "c*.txt", 1, folder);
        watch("*", "watcher", "a*.log", 2, folder);
        watch("*", "x", "s-*.txt", 0, folder);
        writeFile(folder + "s-" + c.name + ".txt", "mary\r\nops\r\nstandard\r\n");
        writeFile(folder + "c1.txt", QStringLiteral("TO:john|MSG:custom %1\r\n").arg(c.name).toUtf8());
        writeFile(folder + "a1.log", QStringLiteral("TO:mary|MSG:adding %1\r\n").arg(c.name).toUtf8());
    }
    for (int pass = 0; pass < 3; ++pass) {
        RizEdavi::scan_for_files(*state);
        state->first_input_pass = false;
    }
    const QStringList messages = column("message");
    const QString l = log();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QString::fromLatin1(c.name) + QLatin1Char('/'));
        EXPECT_EQ(messages.contains(QStringLiteral("custom ") + QLatin1String(c.name)), c.read);
        EXPECT_EQ(messages.count(QStringLiteral("adding ") + QLatin1String(c.name)), c.read ? 1 : 0);
        EXPECT_EQ(l.count("Folder is writable by others - not used: " + folder), c.read ? 0 : 1) << l.toStdString();
        EXPECT_EQ(l.count("Working on file: " + folder + "c1.txt"), c.read ? 1 : 0);
        EXPECT_EQ(QFile::exists(folder + "c1.txt"), !c.read);
        EXPECT_EQ(QFile::exists(folder + "a1.log.ptr"), c.read);
        EXPECT_EQ(QFile::exists(folder + "s-" + c.name + ".txt"), !c.read);
        EXPECT_EQ(QFile::exists(path("P/s-") + c.name + ".asc"), c.read);
    }
    EXPECT_EQ(messages.size(), 6);
}

// The record of a file read as it grows, removed by someone who may write
// the folder (its group), is a missing record: the file is read from its
// start, as the scan reads a file it has no record of.
TEST_P(WatchedTest, ARecordRemovedInAGroupFolderReadsItsFileFromTheStart)
{
    const QString folder = groupFolder("shared1");
    watch("*", "watcher", "a*.log", 2, folder);
    writeFile(folder + "a1.log", "TO:john|MSG:one\r\n");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), QStringList{"one"});
    EXPECT_EQ(PlaceIn(readFile(folder + "a1.log.ptr")), "17,18\r\n");
    ASSERT_TRUE(QFile::remove(folder + "a1.log.ptr"));
    writeFile(folder + "a1.log", "TO:john|MSG:one\r\nTO:mary|MSG:two\r\n");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), (QStringList{"one", "one", "two"}));
    EXPECT_EQ(PlaceIn(readFile(folder + "a1.log.ptr")), "34,35\r\n");
}

// A watched folder is reached through no link but the operator's own: a
// link of root's on a way nobody else may write leads to the folder; one of
// another account's is refused with its line once, its folder's files
// unread.
TEST_P(WatchedTest, AWatchedFolderIsReachedThroughNoLinkButTheOperatorsOwn)
{
    const auto trusted = TrustedFolder::Make();
    if (!trusted || ::geteuid() != 0)
        GTEST_SKIP() << "needs root and a folder whose way nobody else may write";
    const QString t = trusted->path() + QLatin1Char('/');
    const QString target = t + "shared1/";
    ASSERT_TRUE(FixtureModes::Folder(target));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 02775), 0);
    ASSERT_TRUE(TrustedFolder::Link(target, t + "own"));
    ASSERT_TRUE(TrustedFolder::Link(target, t + "other"));
    ASSERT_TRUE(TrustedFolder::Foreign(t + "other"));
    watch("*", "watcher", "c*.txt", 1, t + "other/");
    writeFile(target + "c1.txt", "TO:john|MSG:through a link\r\n");
    for (int pass = 0; pass < 3; ++pass)
        RizEdavi::scan_for_files(*state);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(log().count("Folder is a link - not used: " + t + "other/"), 1) << log().toStdString();
    EXPECT_FALSE(log().contains("Working on file: "));
    EXPECT_TRUE(QFile::exists(target + "c1.txt"));
    watch("*", "watcher", "c*.txt", 1, t + "own/");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), QStringList{"through a link"});
    EXPECT_FALSE(QFile::exists(target + "c1.txt"));
}

// The way to a watched folder is its application's: a folder of another
// account's (0755) and a share its group may write (2775, root:users) lead
// to folders read by every file type, a sticky one too; only a folder any
// account may write that is not sticky keeps what lies beyond it unread,
// the Standard type's files as well, with its line once.
TEST_P(WatchedTest, AWatchedFolderOnItsApplicationsWayIsReadByEveryType)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give folders to another account";
    const auto give = [](const QString& entry, uid_t uid, gid_t gid) {
        ASSERT_EQ(::lchown(QFile::encodeName(entry).constData(), uid, gid), 0) << entry.toStdString();
    };
    const uid_t other = Plantings::kOtherAccount;
    struct Way {
        const char* name;
        mode_t mode;
        bool otherOwns;  // the way and the watched folder are the other account's
        bool read;
    } ways[] = {{"other", 0755, true, true},
                {"share", 02775, false, true},
                {"sticky", 01777, true, true},
                {"open", 0777, false, false}};
    const struct group* users = ::getgrnam("users");
    const gid_t usersGid = users ? users->gr_gid : 100;
    for (const Way& way : ways) {
        const QString top = path(QString::fromLatin1(way.name) + QLatin1Char('/'));
        const QString app = top + QStringLiteral("app/");
        ASSERT_TRUE(FixtureModes::Folder(app));
        const QString n = QString::fromLatin1(way.name);
        watch("*", "x", n + "-s*.txt", 0, app);
        watch("john", "ops", n + "-n*.txt", 0, app);
        watch("*", "watcher", n + "-c*.txt", 1, app);
        watch("*", "watcher", n + "-a*.log", 2, app);
        watch("*", "watcher", n + "-ch*.txt", 3, app);
        const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
        for (const auto& [file, text] : std::initializer_list<std::pair<QString, QString>>{
                 {n + "-s1.txt", "mary\r\nops\r\nstandard " + n},
                 {n + "-n1.txt", "named " + n},
                 {n + "-c1.txt", "TO:john|MSG:custom " + n + "\r\n"},
                 {n + "-a1.log", "TO:mary|MSG:adding " + n + "\r\n"},
                 {n + "-ch1.txt", "TO:john|MSG:changing " + n + "\r\n"}}) {
            writeFile(app + file, text.toUtf8());
            setMtime(app + file, old);
            if (way.otherOwns)
                give(app + file, other, other);
        }
        if (way.otherOwns) {
            give(app, other, other);
            if (!(way.mode & S_ISVTX))
                give(top, other, other);
        } else {
            give(top, 0, usersGid);
        }
        // The modes last: a change of owner may take the set-group-ID bit.
        ASSERT_EQ(::chmod(QFile::encodeName(app).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(top).constData(), way.mode), 0);
    }
    for (int pass = 0; pass < 3; ++pass) {
        RizEdavi::scan_for_files(*state);
        state->first_input_pass = false;
    }
    EXPECT_TRUE(RizEdavi::check_for_messages(*state));
    // A named Standard row's drop file ends its text with CR LF.
    QStringList messages;
    for (const QString& m : column("message"))
        messages << m.trimmed();
    const QString l = log();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const QString n = QString::fromLatin1(way.name);
        const QString top = path(n + QLatin1Char('/'));
        for (const QString& text : {"standard " + n, "named " + n, "custom " + n, "adding " + n, "changing " + n})
            EXPECT_EQ(messages.count(text), way.read ? 1 : 0) << text.toStdString() << "\n" << l.toStdString();
        EXPECT_EQ(QFile::exists(top + "app/" + n + "-s1.txt"), !way.read);
        EXPECT_EQ(QFile::exists(top + "app/" + n + "-c1.txt"), !way.read);
        EXPECT_EQ(QFile::exists(top + "app/" + n + "-a1.log.ptr"), way.read);
        EXPECT_EQ(l.count("Folder is reached through a folder others may write: " + top + " - not used: " + top + "app/"),
                  way.read ? 0 : 1)
            << l.toStdString();
    }
    EXPECT_EQ(messages.size(), 15);
    EXPECT_FALSE(l.contains("Unable to process file"));
}

// A level of a watched folder's way swapped for a link after the listing
// (here by the clock the pass asks once it has listed the folder, standing
// in for whoever may write that level) leads nothing elsewhere: for every
// type the files read, removed, moved and copied are those of the folder as
// it was opened, and what the link reaches is left as it is. A pass that
// comes after the swap refuses the link on its way.
TEST_P(WatchedTest, ALevelSwappedForALinkAfterTheListingLeadsNothingElsewhere)
{
    const QString level = path("lvl"), moved = path("lvl.old"), decoy = path("decoy");
    ASSERT_TRUE(FixtureModes::Folder(level + "/app"));
    ASSERT_TRUE(FixtureModes::Folder(decoy + "/app"));
    struct Type {
        int type;
        const char* user;
        const char* file;
        const char* text;
    } types[] = {{0, "*", "s1.txt", "mary\r\nops\r\n%1 standard\r\n"},
                 {0, "john", "n1.txt", "%1 named"},
                 {1, "*", "c1.txt", "TO:john|MSG:%1 custom\r\n"},
                 {2, "*", "a1.log", "TO:mary|MSG:%1 adding\r\n"},
                 {3, "*", "ch1.txt", "TO:john|MSG:%1 changing\r\n"}};
    for (const Type& t : types) {
        SCOPED_TRACE(t.file);
        db->Execute(QStringLiteral("DELETE FROM \"asciitable\""));
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        for (const QString& f : filesIn("P"))
            QFile::remove(path("P/" + f));
        const QString real = QString::fromLatin1(t.text).arg("real"), secret = QString::fromLatin1(t.text).arg("secret");
        writeFile(level + "/app/" + t.file, real.toUtf8());
        writeFile(decoy + "/app/" + t.file, secret.toUtf8());
        watch(t.user, "ops", t.file, t.type, level + "/app/");
        bool swapped = false;
        state->clock = [&] {
            if (!swapped) {
                swapped = true;
                EXPECT_EQ(::rename(QFile::encodeName(level).constData(), QFile::encodeName(moved).constData()), 0);
                EXPECT_TRUE(QFile::link(decoy, level));
            }
            return QDateTime::currentDateTime();
        };
        RizEdavi::scan_for_files(*state);
        ASSERT_TRUE(swapped);
        state->clock = {};
        RizEdavi::scan_for_files(*state);
        RizEdavi::check_for_messages(*state);
        // What the link reaches is untouched, read by nobody, copied nowhere.
        EXPECT_EQ(readFile(decoy + "/app/" + t.file), secret.toUtf8());
        EXPECT_EQ(QDir(decoy + "/app").entryList(QDir::Files | QDir::Hidden), QStringList{t.file});
        const QStringList messages = column("message");
        EXPECT_EQ(messages.size(), 1) << log().toStdString();
        for (const QString& m : messages) {
            EXPECT_TRUE(m.startsWith("real")) << m.toStdString();
            EXPECT_FALSE(m.contains("secret"));
        }
        for (const QString sub : {"P", "P/process", "P/bad", "P/good"})
            for (const QString& f : filesIn(sub))
                EXPECT_FALSE(readFile(path(sub + "/" + f)).contains("secret")) << f.toStdString();
        EXPECT_FALSE(log().contains("secret"));
        // The file opened was the real one: a Standard or Custom file left
        // the folder as opened, the others kept their record there.
        EXPECT_EQ(QFile::exists(moved + "/app/" + t.file), t.type >= 2);
        EXPECT_EQ(QFile::exists(moved + "/app/" + t.file + ".ptr"), t.type >= 2);
        EXPECT_EQ(log().count("Folder is reached through the link " + level + " - not used: " + level + "/app/"), 1)
            << log().toStdString();
        ASSERT_TRUE(QFile::remove(level));
        QDir(moved).removeRecursively();
        ASSERT_TRUE(QFile::remove(decoy + "/app/" + t.file));
        ASSERT_TRUE(FixtureModes::Folder(level + "/app"));
        state->folder_refusals_logged.clear();
        QFile::remove(path(QStringLiteral("Logs/ZLGAscii.log")));
    }
}

// A Standard file whose polled folder lies on another file system is copied
// there (no part of the copy left beside it), renamed into place and then
// removed from the watched folder as opened.
TEST_P(WatchedTest, AStandardFileMovedToAnotherDiskIsCopiedInAndRemoved)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/zlt-watched-XXXXXX"));
    struct stat shm {};
    struct stat home {};
    if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &shm) != 0 ||
        ::stat(QFile::encodeName(path("P")).constData(), &home) != 0 || shm.st_dev == home.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    const QString folder = other.path() + QStringLiteral("/app/");
    ASSERT_TRUE(FixtureModes::Folder(folder));
    watch("*", "x", "s*.txt", 0, folder);
    writeFile(folder + "s1.txt", "mary\r\nops\r\nacross");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(readFile(path("P/s1.asc")), "mary\r\nops\r\nacross");
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(path("P")).entryList(QDir::Files | QDir::Hidden), QStringList{"s1.asc"});
    EXPECT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("message"), QStringList{"across"});
}

TEST_P(WatchedTest, CustomFileUnderAWritersLockWaits)
{
    watch("*", "watcher", "c*.txt", 1);
    writeFile(w + "c1.txt", "TO:john|MSG:a\r\n");
    // A lock on another open file of the same name stands for the writer.
    const int fd = ::open(QFile::encodeName(w + "c1.txt").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    RizEdavi::scan_for_files(*state);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(log().contains("File in use - skipping"));
    ::close(fd);
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(rows().size(), 1);
    // A read-only file is nobody's: read at once.
    writeFile(w + "c2.txt", "TO:mary|MSG:b\r\n");
    QFile::setPermissions(w + "c2.txt", QFileDevice::ReadOwner);
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(rows().size(), 2);
}

TEST_P(WatchedTest, ChangingReadsAgainWhenTheDateMoves)
{
    watch("*", "watcher", "ch*", 3);
    writeFile(w + "ch1.txt", "TO:john|MSG:a\r\n");
    const QDateTime t = QDateTime::currentDateTime().addSecs(-100);
    setMtime(w + "ch1.txt", t);
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(StampIn(readFile(w + "ch1.txt.ptr")),
              "#" + QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch()).toString("yyyy-MM-dd HH:mm:ss").toLatin1() + "#\r\n");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(rows().size(), 1);
    setMtime(w + "ch1.txt", t.addSecs(10));
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(rows().size(), 2);
}

TEST_P(WatchedTest, MissingFolderLoggedOnceAndBatchFiles)
{
    watch("*", "watcher", "*", 1, path("gone/"));
    watch("*", "watcher", "c*.txt", 1);
    writeFile(w + "preprocv.bat", "echo v >> \"$(dirname \"$1\")/marker.v\"\n");
    writeFile(w + "preproc.bat", "echo h >> \"$(dirname \"$1\")/marker.h\"\n");
    writeFile(w + "c1.txt", "TO:john|MSG:a\r\n");
    RizEdavi::scan_for_files(*state);
    state->first_input_pass = false;
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(log().count("Unable to access folder: " + path("gone/")), 1);
    EXPECT_TRUE(QFile::exists(w + "marker.v"));
    EXPECT_FALSE(QFile::exists(w + "marker.h"));
    EXPECT_EQ(rows().size(), 1);
}

// A refused pre-processing batch file leaves the watched file unread, and
// says so once a run.
TEST_P(WatchedTest, RefusedBatchFileLeavesTheFileUnread)
{
    watch("*", "watcher", "c*.txt", 1);
    writeFile(w + "preproc.bat", "echo h >> \"$(dirname \"$1\")/marker.h\"\n");
    QFile::setPermissions(w + "preproc.bat", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::WriteGroup);
    writeFile(w + "c1.txt", "TO:john|MSG:a\r\n");
    // Said once a run, not at every pass that finds the file waiting.
    for (int pass = 0; pass < 3; ++pass)
        RizEdavi::scan_for_files(*state);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QFile::exists(w + "marker.h"));
    EXPECT_TRUE(QFile::exists(w + "c1.txt"));
    EXPECT_EQ(log().count(" - not used: " + w + "preproc.bat"), 1) << log().toStdString();
    QFile::setPermissions(w + "preproc.bat", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(QFile::exists(w + "marker.h"));
}

TEST_P(WatchedTest, FailingFileGoesToBad)
{
    RecordingReporter reporter;
    SetErrorReporter(&reporter);
    watch("*", "watcher", "app*", 2);
    append("app1.log", "TO:john|MSG:a\r\n");
    // The offset file cannot be written where a folder holds its name.
    FixtureModes::Folder(w + "app1.log.ptr");
    RizEdavi::scan_for_files(*state);
    EXPECT_EQ(reporter.seen, QStringList{"Procedure: scan_for_files"});
    EXPECT_EQ(rows().size(), 1);
    EXPECT_TRUE(QFile::exists(path("P/bad/app1.log")));
    EXPECT_FALSE(QFile::exists(w + "app1.log"));
    const QString l = log();
    EXPECT_TRUE(l.contains("Unable to process file: " + w + "app1.log"));
    EXPECT_TRUE(l.contains("Error: "));
}

// A watched folder whose offset records cannot be written (a read-only
// mount; a folder the service may not write), for every file type: what
// stood there when the run first listed the folder is passed over (the
// program started again pages nothing of it, nor what was written while it
// did not run); what is added or changed later is paged once however many
// passes go by; a file made during the run, or another file put at a
// listed name, is paged once from its start. Each file's line is said once
// a file and run with the cause. Nothing lands in the folder or in bad/,
// and the error handler hears of none of it, until the folder can be
// written: its kept places then become records at once, and the next run
// goes on from them.
TEST_P(WatchedTest, AFolderThatKeepsNoRecordQueuesNothingTwice)
{
    struct Case {
        const char* name;
        const char* cause;
    } cases[] = {{"modes", "Permission denied"}, {"read-only", "Read-only file system"}};
    // Each type's files: name, the record a line of it holds (a Standard
    // file is a drop file's text, a "*" one a whole drop file).
    struct Type {
        const char* tag;
        int type;
        const char* user;
        const char* first;  // the file that stood there
        const char* later;  // the file made during the run
        bool grows;         // appended to, else rewritten
    } types[] = {{"adding", 2, "*", "a1.log", "a2.log", true},
                 {"changing", 3, "*", "ch1.txt", "ch2.txt", false},
                 {"custom", 1, "*", "cu1.txt", "cu2.txt", true},
                 {"standard", 0, "john", "s1.txt", "s2.txt", true},
                 {"whole", 0, "*", "d1.txt", "d2.txt", false}};
    const auto record = [](const Type& t, const QString& text) {
        return QString::fromLatin1(t.type == 0 && QLatin1String(t.user) == QLatin1String("*") ? "mary\r\nops\r\n%1\r\n"
                                   : t.type == 0                                          ? "%1\r\n"
                                                                                          : "TO:john|MSG:%1\r\n")
            .arg(text)
            .toUtf8();
    };
    const auto tagged = [](const Type& t, const char* what) { return QLatin1String(t.tag) + QLatin1Char(' ') + QLatin1String(what); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test writes through `own`; the scan watches `seen`.
        const QString own = path(QStringLiteral("%1-own/").arg(QLatin1String(c.name)));
        QString seen = own;
        ASSERT_TRUE(FixtureModes::Folder(own));
        std::unique_ptr<ReadOnlyView> view;
        if (QLatin1String(c.name) == QLatin1String("read-only")) {
            seen = path("read-only-seen/");
            ASSERT_TRUE(FixtureModes::Folder(seen));
            view = std::make_unique<ReadOnlyView>(own, seen);
            if (!view->shown())
                GTEST_SKIP() << "a read-only view needs root and a machine that lets it mount";
        }
        const QByteArray nativeOwn = QFile::encodeName(own);
        // Root writes where it likes: a folder of its own that nobody may
        // write, and root held to modes while the scan runs.
        const bool modes = QLatin1String(c.name) == QLatin1String("modes");
        bool writable = false;
        const auto write = [&](const QString& file, const QByteArray& data, bool add, int agoSeconds) {
            ::chmod(nativeOwn.constData(), 0755);
            QFile f(own + file);
            ASSERT_TRUE(f.open(add ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(data);
            f.close();
            setMtime(own + file, QDateTime::currentDateTime().addSecs(-agoSeconds));
            if (modes && !writable)
                ::chmod(nativeOwn.constData(), 0555);
        };
        const auto passes = [&](int n) {
            for (int pass = 0; pass < n; ++pass) {
                std::unique_ptr<ModesBindRoot> held;
                if (modes && ::geteuid() == 0) {
                    held = std::make_unique<ModesBindRoot>();
                    ASSERT_TRUE(held->set());
                }
                RizEdavi::scan_for_files(*state);
                RizEdavi::check_for_messages(*state);
            }
        };
        // The messages that hold what: a Standard file's is its text whole.
        const auto count = [&](const Type& t, const char* what) {
            const QStringList messages = column("message");
            return int(std::count_if(messages.begin(), messages.end(),
                                     [&](const QString& m) { return m.contains(tagged(t, what)); }));
        };
        db->Execute(QStringLiteral("DELETE FROM \"asciitable\""));
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        // The copies of the rows the case before left.
        for (const QString& copy : filesIn("P/process"))
            QFile::remove(path("P/process/" + copy));
        QFile::remove(path(QStringLiteral("Logs/ZLGAscii.log")));
        for (const Type& t : types) {
            const QString pattern = QString::fromLatin1(t.first).replace(QLatin1Char('1'), QLatin1Char('*'));
            watch(QLatin1String(t.user), "ops", pattern, t.type, seen);
            write(QLatin1String(t.first), record(t, tagged(t, "old")), false, 300);
        }
        const auto lines = [&](const char* file) {
            const QString ptr = seen + QLatin1String(file) + QStringLiteral(".ptr");
            return log().count(QStringLiteral("Offset file cannot be written (%1): %2 - ").arg(QLatin1String(c.cause), ptr));
        };
        passes(3);
        EXPECT_TRUE(rows().isEmpty()) << log().toStdString();
        EXPECT_EQ(lines("a1.log"), 1) << log().toStdString();
        EXPECT_EQ(lines("ch1.txt"), 1);
        EXPECT_TRUE(log().contains(QStringLiteral("what %1a1.log holds now is passed over, its place kept for this run only").arg(seen)));
        for (const char* file : {"s1.txt", "d1.txt"})
            EXPECT_EQ(log().count(QStringLiteral("Unable to move watched file (%1): %2%3 - left where it stands for this run")
                                      .arg(QLatin1String(c.cause), seen, QLatin1String(file))),
                      1);
        EXPECT_EQ(log().count(QStringLiteral("Unable to remove watched file (%1): %2cu1.txt - left where it stands for this run")
                                  .arg(QLatin1String(c.cause), seen)),
                  1);
        EXPECT_TRUE(filesIn("P").isEmpty());

        // A record added to what stood there, and a file made during the
        // run: each paged once, the new one from its start. A Custom or
        // Standard file is a whole: changed, it is read or handed over again.
        for (const Type& t : types) {
            write(QLatin1String(t.first), record(t, tagged(t, "new")), t.grows, 200);
            write(QLatin1String(t.later), record(t, tagged(t, "made")), false, 200);
        }
        passes(3);
        for (const Type& t : types) {
            SCOPED_TRACE(t.tag);
            EXPECT_EQ(count(t, "new"), 1) << log().toStdString();
            EXPECT_EQ(count(t, "made"), 1);
            // What stood there is read again only as part of a whole.
            EXPECT_EQ(count(t, "old"), t.grows && t.type <= 1 ? 1 : 0);
        }
        const int paged = rows().size();

        // Another file put at a listed name (renamed over it): read from its
        // start.
        ::chmod(nativeOwn.constData(), 0755);
        writeFile(own + "a1.log.next", record(types[0], tagged(types[0], "renamed")));
        ASSERT_EQ(::rename(QFile::encodeName(own + "a1.log.next").constData(), QFile::encodeName(own + "a1.log").constData()), 0);
        if (modes)
            ::chmod(nativeOwn.constData(), 0555);
        passes(3);
        EXPECT_EQ(count(types[0], "renamed"), 1);
        EXPECT_EQ(rows().size(), paged + 1);

        // Written while no run watched: passed over by the next run, what
        // comes after its start paged once.
        for (const Type& t : types)
            write(QLatin1String(t.type == 2 ? t.later : t.first), record(t, tagged(t, "down")), t.grows, 100);
        newRun();
        passes(3);
        EXPECT_EQ(rows().size(), paged + 1) << log().toStdString();
        EXPECT_EQ(lines("a1.log"), 2);
        EXPECT_EQ(lines("ch1.txt"), 2);
        write("a1.log", record(types[0], "adding after"), true, 50);
        write("ch1.txt", record(types[1], "changing after"), false, 50);
        passes(3);
        EXPECT_EQ(column("message").count("adding after"), 1);
        EXPECT_EQ(column("message").count("changing after"), 1);
        EXPECT_EQ(rows().size(), paged + 3);
        for (const Type& t : types)
            EXPECT_EQ(count(t, "down"), 0) << t.tag;

        EXPECT_EQ(QDir(own).entryList(QDir::Files),
                  (QStringList{"a1.log", "a2.log", "ch1.txt", "ch2.txt", "cu1.txt", "cu2.txt", "d1.txt", "d2.txt",
                               "s1.txt", "s2.txt"}));
        EXPECT_TRUE(filesIn("P/bad").isEmpty());
        EXPECT_FALSE(log().contains("Unable to process file")) << log().toStdString();
        EXPECT_FALSE(log().contains("Unable to move file to bad folder"));

        // The folder can be written again: its kept places become records
        // at once, and the run after goes on from them.
        writable = true;
        ::chmod(nativeOwn.constData(), 0755);
        if (view) {
            ASSERT_TRUE(view->MakeWritable());
        }
        passes(1);
        EXPECT_EQ(PlaceIn(readFile(own + "a1.log.ptr")), QByteArray::number(QFileInfo(own + "a1.log").size()) + ',' +
                                                    QByteArray::number(QFileInfo(own + "a1.log").size() + 1) + "\r\n");
        EXPECT_TRUE(QFile::exists(own + "ch1.txt.ptr"));
        newRun();
        passes(2);
        for (const Type& t : {types[0], types[1]})
            EXPECT_EQ(count(t, "old") + count(t, "new") + count(t, "made"), 2) << t.tag;
        view.reset();
        newRun();
    }
}

// A watched file is a file, never a name: its record holds its identity
// (inode, birth time, the fingerprint of its first bytes) beside its place,
// so a log renamed away (rotated) is read to its end under its new name
// and followed there, and the new file at the name is read from its start,
// whatever its length; a rotated file its row also reads takes its place
// with it, after a restart too. Each record is paged once. Where the birth
// time is withheld (a file system without one) the inode and the first
// bytes do it.
TEST_P(WatchedTest, ARotatedLogIsFollowedAsAFile)
{
    const auto line = [](const char* tag, int n) { return QStringLiteral("TO:john|MSG:%1 %2\r\n").arg(QLatin1String(tag)).arg(n).toUtf8(); };
    struct Case {
        const char* name;
        const char* pattern;
        bool withheld;
    } cases[] = {{"stars", "*.log", false}, {"tail", "app.log*", false}, {"inode", "*.log", true}, {"inodetail", "app.log*", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RizEdavi::WithholdBirthTimes(c.withheld);
        db->Execute(QStringLiteral("DELETE FROM \"asciitable\""));
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        const QString f = groupFolder(c.name, 0755);
        watch("*", "watcher", QLatin1String(c.pattern), 2, f);
        const auto add = [&](const QString& file, const QByteArray& data) {
            QFile out(f + file);
            ASSERT_TRUE(out.open(QIODevice::Append));
            out.write(data);
        };
        const auto move = [&](const char* from, const char* to) {
            ASSERT_EQ(::rename(QFile::encodeName(f + from).constData(), QFile::encodeName(f + to).constData()), 0);
        };
        add("app.log", line(c.name, 1));
        RizEdavi::scan_for_files(*state);
        // Written less than a pass before the rename, then a new file.
        add("app.log", line(c.name, 2));
        move("app.log", "app.log.1");
        // The writer makes the new file at once, empty.
        add("app.log", QByteArray());
        RizEdavi::scan_for_files(*state);
        add("app.log", line(c.name, 3));
        RizEdavi::scan_for_files(*state);
        // The writer appends to the renamed file until told to reopen.
        add("app.log.1", line(c.name, 4));
        add("app.log", line(c.name, 5));
        RizEdavi::scan_for_files(*state);
        // Rotated again, across a restart.
        add("app.log", line(c.name, 6));
        newRun();
        move("app.log.1", "app.log.2");
        move("app.log", "app.log.1");
        add("app.log", line(c.name, 7));
        for (int pass = 0; pass < 3; ++pass)
            RizEdavi::scan_for_files(*state);
        QStringList want;
        for (int n = 1; n <= 7; ++n)
            want << QStringLiteral("%1 %2").arg(QLatin1String(c.name)).arg(n);
        QStringList got = column("message");
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << log().toStdString();
        // The record holds the place and the identity.
        const QRegularExpression form(QStringLiteral("^\\d+,\\d+,\\d+:(\\d+\\.\\d+)?:\\d+:[0-9a-f]{64}\r\n$"));
        EXPECT_TRUE(form.match(QString::fromLatin1(readFile(f + "app.log.ptr"))).hasMatch()) << readFile(f + "app.log.ptr").toStdString();
        EXPECT_EQ(readFile(f + "app.log.ptr").split(':').value(1).isEmpty(), c.withheld);
        // Gone from the folder wholly read: its record goes, no line.
        ASSERT_TRUE(QFile::remove(f + "app.log.2"));
        RizEdavi::scan_for_files(*state);
        EXPECT_FALSE(QFile::exists(f + "app.log.2.ptr")) << QDir(f).entryList(QDir::Files).join(' ').toStdString();
        EXPECT_FALSE(log().contains("no longer in its folder"));
        EXPECT_EQ(rows().size(), 7);
        newRun();
    }
    RizEdavi::WithholdBirthTimes(false);
}

// In a folder that keeps no record, a place kept in memory goes with its
// file too: a log rotated by rename there keeps its place under its new
// name (read to its end, never from its start again), and the new file at
// the name is read from its start; what stood there at the start is never
// paged.
TEST_P(WatchedTest, ARotatedLogInAFolderThatKeepsNoRecordKeepsItsPlace)
{
    // Under "app.log*" the rotated name is read by the row; under "*.log"
    // by no row, and its file is read on all the same.
    const QStringList patterns{QStringLiteral("app.log*"), QStringLiteral("*.log")};
    QStringList folders;
    for (const QString& pattern : patterns) {
        folders << groupFolder(folders.isEmpty() ? "held0" : "held1", 0755);
        watch("*", "watcher", pattern, 2, folders.last());
    }
    const auto line = [](int k, int n) { return QStringLiteral("TO:john|MSG:held%1 %2\r\n").arg(k).arg(n).toUtf8(); };
    const auto setModes = [&](mode_t mode) {
        for (const QString& f : folders)
            ::chmod(QFile::encodeName(f).constData(), mode);
    };
    const auto add = [&](const char* file, int n) {
        setModes(0755);
        for (int k = 0; k < folders.size(); ++k) {
            QFile out(folders[k] + file);
            ASSERT_TRUE(out.open(QIODevice::Append));
            out.write(line(k, n));
        }
        setModes(0555);
    };
    const auto passes = [&](int n) {
        for (int pass = 0; pass < n; ++pass) {
            std::unique_ptr<ModesBindRoot> held;
            if (::geteuid() == 0) {
                held = std::make_unique<ModesBindRoot>();
                ASSERT_TRUE(held->set());
            }
            RizEdavi::scan_for_files(*state);
        }
    };
    add("app.log", 0);
    passes(2);
    add("app.log", 1);
    passes(2);
    add("app.log", 2);
    setModes(0755);
    for (const QString& f : folders)
        ASSERT_EQ(::rename(QFile::encodeName(f + "app.log").constData(), QFile::encodeName(f + "app.log.1").constData()), 0);
    add("app.log", 3);
    passes(3);
    add("app.log.1", 4);
    passes(2);
    QStringList got = column("message");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{"held0 1", "held0 2", "held0 3", "held0 4", "held1 1", "held1 2", "held1 3", "held1 4"}))
        << log().toStdString();
    for (const QString& f : folders)
        EXPECT_FALSE(QFile::exists(f + "app.log.ptr"));
    setModes(0755);
}

// The records of one name's files, case by case: a new file as long as the
// old record, or longer than its place, is read from its start; a file
// copied back whole (a new inode, the same first bytes) keeps the place; two records
// of one identity (a stop between two writes): the further place wins; an
// old file moved out of the folder with a record cut short is said once; a
// record of the older form (no identity) is read as before; a record of the
// file's inode with another birth time and other first bytes is not
// believed.
TEST_P(WatchedTest, ARecordIsOfItsFileNotOfItsName)
{
    const auto line = [](const char* tag) { return QStringLiteral("TO:john|MSG:%1\r\n").arg(QLatin1String(tag)).toUtf8(); };
    struct Case {
        const char* name;
        const char* pattern;
        std::function<void(const QString& f)> steps;
        QStringList paged;
    };
    const auto add = [](const QString& file, const QByteArray& data) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(data);
    };
    const auto replace = [](const QString& file, const QByteArray& data) {
        // A new file at the name, never the old one's inode again.
        writeFile(file + ".new", data);
        ASSERT_EQ(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()), 0);
    };
    const auto scan = [&] { RizEdavi::scan_for_files(*state); };
    const Case cases[] = {
        {"as long", "*.log",
         [&](const QString& f) {
             add(f + "app.log", line("long 1"));
             scan();
             replace(f + "app.log", line("long 2"));
             scan();
         },
         {"long 1", "long 2"}},
        {"longer", "*.log",
         [&](const QString& f) {
             add(f + "app.log", line("longer 1"));
             scan();
             replace(f + "app.log", line("longer 2") + line("longer 3 and more"));
             scan();
         },
         {"longer 1", "longer 2", "longer 3 and more"}},
        {"two records", "app.log*",
         [&](const QString& f) {
             add(f + "app.log", line("two 1"));
             scan();
             const QByteArray first = readFile(f + "app.log.ptr");
             add(f + "app.log", line("two 2"));
             scan();
             const QByteArray further = readFile(f + "app.log.ptr");
             ASSERT_EQ(::rename(QFile::encodeName(f + "app.log").constData(), QFile::encodeName(f + "app.log.1").constData()), 0);
             ASSERT_TRUE(Sound(f + "app.log.1.ptr", further));
             ASSERT_TRUE(Sound(f + "app.log.ptr", first));
             setMtime(f + "app.log.1", QDateTime::currentDateTime().addSecs(-60));
             add(f + "app.log", line("two 3"));
             newRun();
             scan();
             scan();
         },
         {"two 1", "two 2", "two 3"}},
        {"moved away", "*.log",
         [&](const QString& f) {
             add(f + "app.log", line("away 1") + "TO:jo");
             scan();
             ASSERT_EQ(::rename(QFile::encodeName(f + "app.log").constData(), QFile::encodeName(f + "../away.log").constData()), 0);
             add(f + "app.log", line("away 2"));
             scan();
             scan();
             const int read = line("away 1").size();
             EXPECT_EQ(log().count(QStringLiteral("Watched file no longer in its folder: %1app.log - read to position %2 of "
                                                  "at least %3 bytes")
                                       .arg(f)
                                       .arg(read + 1)
                                       .arg(read + 5)),
                       1)
                 << log().toStdString();
         },
         {"away 1", "away 2"}},
        {"restored", "*.log",
         [&](const QString& f) {
             add(f + "app.log", line("restored 1"));
             scan();
             // Copied back whole (a new inode), then written on.
             replace(f + "app.log", readFile(f + "app.log") + line("restored 2"));
             scan();
             scan();
         },
         {"restored 1", "restored 2"}},
        {"older", "*.log",
         [&](const QString& f) {
             add(f + "app.log", line("older 1") + line("older 2"));
             ASSERT_TRUE(Sound(f + "app.log.ptr", QByteArray::number(line("older 1").size()) + ',' +
                                                      QByteArray::number(line("older 1").size() + 1) + "\r\n"));
             scan();
             scan();
         },
         {"older 2"}},
        {"birth", "*.log",
         [&](const QString& f) {
             add(f + "app.log", line("birth 1") + line("birth 2"));
             struct statx sx {};
             ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(f + "app.log").constData(), 0, STATX_INO | STATX_BTIME, &sx), 0);
             if ((sx.stx_mask & STATX_BTIME) == 0)
                 GTEST_SKIP() << "the test's file system keeps no birth time";
             const QByteArray other = RizEdavi::FingerprintOf("TO:mary|MSG:some other file\r\n");
             ASSERT_TRUE(Sound(f + "app.log.ptr", "1,18," + QByteArray::number(quint64(sx.stx_ino)) + ':' +
                                                      QByteArray::number(qint64(sx.stx_btime.tv_sec) + 1) + '.' +
                                                      QByteArray::number(sx.stx_btime.tv_nsec) + ":30:" + other + "\r\n"));
             scan();
             scan();
         },
         {"birth 1", "birth 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->Execute(QStringLiteral("DELETE FROM \"asciitable\""));
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        const QString f = path(QString::fromLatin1(c.name).replace(' ', '-') + QLatin1Char('/'));
        ASSERT_TRUE(FixtureModes::Folder(f));
        watch("*", "watcher", QLatin1String(c.pattern), 2, f);
        c.steps(f);
        if (HasFatalFailure() || IsSkipped())
            return;
        QStringList got = column("message");
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.paged) << log().toStdString();
        newRun();
    }
}

// A record that fails to be written where its folder can be (a folder at its
// name) sends its file to bad/ as any failing file; where bad/ cannot take
// it either, the file stays and goes on from the place its record would
// have held, said once with the cause: the record read is never queued
// again, a record added later is queued once.
TEST_P(WatchedTest, AFileThatCanNeitherKeepItsRecordNorGoToBadGoesOnFromItsPlace)
{
    RecordingReporter reporter;
    SetErrorReporter(&reporter);
    watch("*", "watcher", "app*", 2);
    append("app1.log", "TO:john|MSG:a\r\n");
    ASSERT_TRUE(FixtureModes::Folder(w + "app1.log.ptr"));
    ASSERT_TRUE(QDir(path("P/bad")).removeRecursively());
    writeFile(path("P/bad"), "not a folder");
    for (int pass = 0; pass < 4; ++pass)
        RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), QStringList{"a"});
    append("app1.log", "TO:mary|MSG:b\r\n");
    for (int pass = 0; pass < 3; ++pass)
        RizEdavi::scan_for_files(*state);
    EXPECT_EQ(column("message"), (QStringList{"a", "b"}));
    EXPECT_EQ(reporter.seen, QStringList{"Procedure: scan_for_files"});
    const QString l = log();
    EXPECT_EQ(l.count("Unable to process file: " + w + "app1.log"), 1) << l.toStdString();
    EXPECT_EQ(l.count("Error: 75 Path/File access error"), 1);
    EXPECT_EQ(l.count("Unable to move file to bad folder"), 1);
    EXPECT_EQ(l.count("Offset file cannot be written (Is a directory): " + w + "app1.log.ptr - the place in " + w +
                      "app1.log is kept for this run only"),
              1);
}

ZL_DB_ENGINES(WatchedTest);

}  // namespace
