// The file carriers' run in process, on both engines: the delivery file's
// name, bytes and cut, the refused folders and extensions, the hidden
// temporary file seen only as a rename, the post-processing batch, the copy
// of a message file (and the files it must not reach), failed writes up to
// the limit, and the last message deciding the run.
#include "connector/DialFormDb.h"
#include "connector/files/DeliveryFile.h"
#include "connector/files/FileDelivery.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/Cp1252.h"
#include "support/FixtureModes.h"

#include <QRegularExpression>

#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Fixture that drives a real send pass in process. The tests queue rows for a file carrier, call
// sendPass from the base and then read the outcome from three places: the message and carrier
// rows, the files left in the delivery folder, and the logs.
class FileRun : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the set-up would go on with a half-built base.
        if (HasFatalFailure())
            return;
        FileDelivery::RegisterProtocols();
    }
    // A file carrier reuses columns named for modems: modem_settings holds the file extension and
    // phone_number the folder. The values are therefore bound in column order (key, ext, folder,
    // retries, maxchars), which differs from the order of the parameters.
    void addFileCarrier(const QString& key, const QString& folder, const QString& ext, int maxchars = 0, int retries = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES (?, 'fil', ?, ?, '', ?, 0, 0, ?)"),
                    -1, {key, ext, folder, retries, maxchars});
    }
    // Type 30 is used below with a carrier's key as the name, type 40 with a user's name. The
    // settings text takes lines such as "SendMessageFile = True".
    void addTemplate(int type, const QString& name, const QString& settings, const QString& body = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (?, ?, ?, '', ?)"),
                    -1, {type, name, settings, body});
    }
    // The visible files of a folder.
    static QStringList files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    // QDir::Files alone leaves dot files out, so files() can't see a leftover temporary file. This
    // asks for hidden ones too and keeps the names that begin with a dot.
    static QStringList hidden(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(QRegularExpression("^\\."));
    }
    QString carrierRetries(const QString& key)
    {
        return value(QStringLiteral("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = '%1'").arg(key));
    }
    // Puts the last try of all messages far in the past, so a pass that follows at once is not
    // held up by the time since the one before.
    void makeDue() { db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'"); }
};
ZL_DB_ENGINES(FileRun);

TEST_P(FileRun, DeliveryFileNameBytesAndRefusals)
{
    // One row per delivery. Each case gets its own carrier key and, where it has a folder under
    // the test home, its own folder, so a file found there belongs to that case.
    struct Case {
        const char* folder;  // under the test home; "" empty, "rel:" relative as it stands
        const char* ext;
        const char* text;
        // 0 means no limit, and of two limits the smaller one cuts: "abcdefgh" with 5 and 3
        // arrives as "abc", with 2 and 6 as "ab".
        int userMax, carrierMax;
        const char* body;   // carrier's body pattern, or nullptr
        // The text goes in as UTF-8 and is expected in Windows-1252, one byte a character: the
        // euro sign becomes 0x80. The literal is split after \xdf because the "e" that follows
        // would otherwise be read as another hex digit.
        QByteArray bytes;   // the file's bytes; refused when reason is set
        const char* reason;
    } cases[] = {
        {"out0", ".txt", "Gr\u00fc\u00dfe 5\u20ac\r\n", 0, 0, nullptr, "Gr\xfc\xdf" "e 5\x80\r\n", nullptr},
        {"out1", ".txt", "abcdefgh", 5, 3, nullptr, "abc", nullptr},
        {"out2", ".txt", "abcdefgh", 2, 6, nullptr, "ab", nullptr},
        {"out3", "txt", "x", 0, 0, nullptr, "x", nullptr},
        {"out4", "  ", "x", 0, 0, nullptr, "x", nullptr},
        {"out5", ".txt", "", 0, 0, nullptr, "", nullptr},
        // Files number no messages: %Ordinix% stays empty.
        {"out6", ".txt", "x", 0, 0, "[%Ordinix%]%Message%", "[]x", nullptr},
        {"", ".txt", "x", 0, 0, nullptr, "", "File carrier has no folder"},
        {"rel:relative/out", ".txt", "x", 0, 0, nullptr, "", "File carrier has no folder"},
        {"out7", "/../x", "x", 0, 0, nullptr, "", "Invalid file extension: /../x"},
        {"out8", "a\\b", "x", 0, 0, nullptr, "", "Invalid file extension: a\\b"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("F%1").arg(n++);
        SCOPED_TRACE(key.toStdString());
        const QString folderText = QString::fromUtf8(c.folder);
        QString folder;
        // The relative folder is handed over as it stands and not created, since it must be
        // refused before anything is written.
        if (folderText.startsWith("rel:"))
            folder = folderText.mid(4);
        else if (!folderText.isEmpty()) {
            folder = path(folderText);
            FixtureModes::Folder(folder);
        }
        addFileCarrier(key, folder, QString::fromUtf8(c.ext), c.carrierMax);
        if (c.body)
            addTemplate(30, key, QString(), QString::fromUtf8(c.body));
        // All cases share bob's row, so his limit is written each time, 0 included. Otherwise the
        // 2 of one case would still cut the texts of the next.
        db->Execute("UPDATE \"users\" SET \"maxchars\" = ? WHERE \"user\" = 'bob'", -1, {c.userMax});
        const int id = addMessage(key, QString::fromUtf8(c.text));
        sendPass(key);
        if (c.reason) {
            EXPECT_TRUE(ownLog().contains(QString::fromUtf8(c.reason) + "\r\n")) << ownLog().toStdString();
            // A refused folder or extension counts as a failed try, not as the end of the message:
            // it stays unsent, its retries go from 0 to 1, and its lock is released so that a
            // later pass can take it.
            EXPECT_FALSE(colFlag(id, "sent"));
            EXPECT_EQ(col(id, "retries"), "1");
            EXPECT_FALSE(colFlag(id, "lock"));
            // QDir treats an empty name as the working folder, so the check for stray files must
            // skip the case without a folder.
            if (!folder.isEmpty() && QDir(folder).exists()) {
                EXPECT_TRUE(files(folder).isEmpty());
            }
            continue;
        }
        const QStringList names = files(folder);
        // Fatal, because names[0] is read from here on.
        ASSERT_EQ(names.size(), 1) << names.join(",").toStdString();
        // An extension of blanks counts as none, so the pattern then ends right after the digits.
        // One given without a dot gets none added: "txt" follows the digits directly.
        const QString ext = QString::fromUtf8(c.ext).trimmed();
        EXPECT_TRUE(QRegularExpression("^ZLConnector3\\d{14}\\d+" + QRegularExpression::escape(ext) + "$")
                        .match(names[0])
                        .hasMatch())
            << names[0].toStdString();
        EXPECT_EQ(readFile(folder + "/" + names[0]), c.bytes);
        EXPECT_TRUE(hidden(folder).isEmpty());
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_FALSE(colFlag(id, "error"));
        EXPECT_EQ(col(id, "ordinix_index"), "0");
        EXPECT_TRUE(ownLog().contains("Writing message file: " + folder + "/" + names[0]));
        // Two characters are the shortest cut in the table, so this prefix fits each delivered
        // case. For the empty text it is empty too, and just the head of the line is compared.
        EXPECT_TRUE(messageLog().contains("SUCCESSFUL Stn:1 To:bob Frm:alice DB Msg:" + QString::fromUtf8(c.text).left(2)));
    }
    EXPECT_TRUE(ownLog().contains("Start delivery to carrier: F0\r\n"));
    EXPECT_TRUE(ownLog().contains("Deliver using File protocol\r\n"));
    EXPECT_FALSE(ownLog().contains("Disconnected from server"));
}

// The watch is set before the pass and read after it. The pass runs in this process, so its events
// are already queued when sendPass returns and no waiting is needed.
TEST_P(FileRun, WatcherSeesOnlyTheRename)
{
    const QString folder = path("watched");
    FixtureModes::Folder(folder);
    addFileCarrier("W", folder, ".txt");
    addMessage("W", "watched text");
    // Non-blocking, so that the read loop below ends with an error once the queue is empty instead
    // of hanging.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    sendPass("W");
    QStringList created, moved;
    // The buffer is read through a cast to inotify_event, so it needs that type's alignment.
    alignas(inotify_event) char buf[8192];
    for (ssize_t len; (len = ::read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + len;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            const QString name = QString::fromLocal8Bit(e->name);
            ((e->mask & IN_MOVED_TO) ? moved : created) << name;
            // Events vary in length: a fixed header, then len bytes that hold the name and its
            // zero padding. Stepping by the header alone would land inside the name.
            p += sizeof(inotify_event) + e->len;
        }
    ::close(fd);
    const QStringList names = files(folder);
    ASSERT_EQ(names.size(), 1);
    // Exactly one rename, straight to the final name. A program watching for renames thus meets
    // the file when it is complete.
    EXPECT_EQ(moved, QStringList{names[0]});
    for (const QString& c : created) {
        // Whatever was created or written under its own name must be hidden and must not carry the
        // carrier's extension, so a watcher that picks files by *.txt passes it over.
        EXPECT_TRUE(c.startsWith('.') && !c.endsWith(".txt")) << c.toStdString();
    }
    // Without this, an empty list would let the loop above pass without having checked anything.
    EXPECT_FALSE(created.isEmpty());
}

TEST_P(FileRun, PostProcessingBatchGetsThePathAsOneArgument)
{
    // Records its arguments beside itself.
    const QByteArray script = "printf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/ran-$(basename \"$0\")\"\n";
    // With both batches in the folder, the visible one wins and is the one that runs; with none,
    // delivery still succeeds.
    struct Case {
        QStringList batches;
        const char* ran;   // the batch that ran, "" none
        const char* line;  // its log line's head
    } cases[] = {
        {{"pstproc.bat"}, "pstproc.bat", "Post-processing file: "},
        {{"PSTPROCV.BAT", "pstproc.bat"}, "PSTPROCV.BAT", "Post-processing file (visible): "},
        {{}, "", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("P%1").arg(n);
        SCOPED_TRACE(key.toStdString());
        // The blanks in the name are the point of the test: a path passed unquoted would split at
        // them, and the script would record a count of 3 or more instead of 1.
        const QString folder = path(QStringLiteral("post dir %1/").arg(n++));
        FixtureModes::Folder(folder);
        for (const QString& b : c.batches)
            writeFile(folder + b, script);
        addFileCarrier(key, folder, ".txt");
        const int id = addMessage(key, "batch me");
        sendPass(key);
        EXPECT_TRUE(colFlag(id, "sent"));
        const QStringList ran = QDir(folder).entryList({"ran-*"}, QDir::Files);
        if (!*c.ran) {
            EXPECT_TRUE(ran.isEmpty());
            // The log still holds the lines of earlier cases, so the folder is part of the text
            // looked for.
            EXPECT_FALSE(ownLog().contains("Post-processing file: " + folder));
            continue;
        }
        ASSERT_EQ(ran, QStringList{QStringLiteral("ran-") + c.ran});
        // The folder also holds the batches and their ran- records, so the delivery file is picked
        // by its prefix. value(0) yields an empty string when there is none, where an index would
        // be out of range.
        const QString delivered = files(folder).filter(QRegularExpression("^ZLConnector3")).value(0);
        EXPECT_EQ(QString::fromUtf8(readFile(folder + ran[0])), "1\n" + folder + delivered + "\n");
        EXPECT_TRUE(ownLog().contains(QString::fromLatin1(c.line) + folder + delivered + "\r\n"));
    }
}

TEST_P(FileRun, MessageFileCopiedOnlyFromTheAllowedFolders)
{
    const QString out = path("copies/");
    FixtureModes::Folder(out);
    FixtureModes::Folder(path("extra"));
    // Lies in the test home, above the drop folder and beside the extra one, so it can be reached
    // from an allowed folder by a link or by "..", and both ways are tried below.
    writeFile(path("secret.txt"), "secret");
    writeFile(path("ascii/process/m1.txt"), "from the drop folder");
    writeFile(path("extra/m2.txt"), "from an extra folder");
    ASSERT_TRUE(QFile::link(path("secret.txt"), path("ascii/process/link.txt")));
    FixtureModes::Folder(path("outside"));
    writeFile(path("outside/f.txt"), "outside");
    ASSERT_TRUE(QFile::link(path("outside"), path("ascii/process/linked")));
    mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
    // The value is a list parted by semicolons. Its first folder does not exist, which must not
    // keep the second from being used.
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("Message_File_Folders"),
                            VbValue(path("nowhere") + ";" + path("extra")), REG_SZ);
    addFileCarrier("C", out, ".dat");
    addTemplate(30, "C", "SendMessageFile = True");
    // A name is judged by where it leads, not by how it begins: the last three cases all start
    // with the drop folder and still end outside it.
    struct Case {
        QString name;
        QByteArray copied;      // empty: refused
        const char* movedTo;    // where the source went, nullptr: untouched
    } cases[] = {
        {path("ascii/process/m1.txt"), "from the drop folder", "ascii/good/m1.txt"},
        {path("extra/m2.txt"), "from an extra folder", "ascii/good/m2.txt"},
        {"/etc/passwd", "", nullptr},
        {path("ascii/process/link.txt"), "", nullptr},
        {path("ascii/process/../../secret.txt"), "", nullptr},
        {path("ascii/process/linked/f.txt"), "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QStringList before = files(out);
        // The blanks around the name must be ignored when the file is looked up; the "outside the
        // allowed folders" line shows it without them.
        const int id = addMessage("C", " " + c.name + " ");
        sendPass("C");
        const QStringList after = files(out);
        if (c.copied.isEmpty()) {
            EXPECT_EQ(after, before);
            // Unlike a refused folder, a refused message file is final after one pass: sent and
            // error are both set and no retry follows.
            EXPECT_TRUE(colFlag(id, "sent"));
            EXPECT_TRUE(colFlag(id, "error"));
            EXPECT_TRUE(ownLog().contains("Message file outside the allowed folders: " + c.name + "\r\n"));
            // The blanks show up here, since the message log gives the row's text uncut: "DB Msg:"
            // and " name " and " Sent Msg:" make one blank before the name and two after it.
            EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice DB Msg: " + c.name +
                                              "  Sent Msg: Contents of " + c.name));
            continue;
        }
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_FALSE(colFlag(id, "error"));
        // The good folder takes the source even when it came from the extra folder.
        EXPECT_TRUE(QFile::exists(path(c.movedTo)));
        EXPECT_FALSE(QFile::exists(c.name));
        for (const QString& f : after)
            if (!before.contains(f)) {
                EXPECT_EQ(readFile(out + f), c.copied);
            }
    }
    // After all cases the refused sources must still be there with their bytes, and the link must
    // still be a link: neither it nor its target was moved.
    EXPECT_EQ(readFile(path("secret.txt")), "secret");
    EXPECT_EQ(readFile(path("outside/f.txt")), "outside");
    EXPECT_TRUE(QFileInfo(path("ascii/process/link.txt")).isSymLink());
    EXPECT_TRUE(QFile::exists("/etc/passwd"));
}

// The message file is read, and moved once delivered, along the path its
// look judged: a folder of that path swapped for a link (by whoever may
// write the drop folder) between the look and the read, or between the
// read and the move (here by the delivery folder's batch), is never
// followed, so nothing of where the link leads is copied, moved or
// changed; the file left as it was is copied and moved as ever.
TEST_P(FileRun, AMessageFileIsReadAndMovedAlongThePathItsLookJudged)
{
    const QString out = path("copies/");
    FixtureModes::Folder(out);
    FixtureModes::Folder(path("outside"));
    writeFile(path("outside/m3.txt"), "outside secret");
    addFileCarrier("C", out, ".dat");
    addTemplate(30, "C", "SendMessageFile = True");
    const QString sub = path("ascii/process/sub");
    const QString name = sub + "/m3.txt";
    // Moves a folder or file aside as "<name>.real" and puts a link in its place. The asserts are
    // fatal for this lambda alone; the test itself goes on.
    const auto swapped = [](const QString& level, const QString& target) {
        ASSERT_TRUE(QDir().rename(level, level + ".real"));
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(level).constData()), 0);
    };
    // The same swap as shell commands. As the folder's pstproc.bat it runs after the delivery file
    // is written and before the source is moved, a moment the hook can't reach.
    const QByteArray swapByBatch = "mv '" + sub.toUtf8() + "' '" + sub.toUtf8() + ".real' && ln -s '" +
                                   path("outside").toUtf8() + "' '" + sub.toUtf8() + "'\n";
    // The two swap times have different outcomes. Before the read nothing may be copied; after it
    // the copy already holds the right bytes, and just the move must be given up.
    struct Case {
        const char* what;
        std::function<void()> between;  // the swap before the read, or nothing
        bool batchSwaps;                // the swap after the read
        QByteArray copied;              // empty: nothing copied
        bool moved;                     // the file in good/
    } cases[] = {
        {"a folder on its way swapped before the read", [&] { swapped(sub, path("outside")); }, false, "", false},
        {"the file itself swapped before the read", [&] { swapped(name, path("outside/m3.txt")); }, false, "", false},
        {"a folder on its way swapped after the read", [] {}, true, "inside", false},
        {"nothing swapped", [] {}, false, "inside", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A message that an earlier case left unsent could otherwise be delivered in this pass and
        // add a file of its own.
        db->Execute("DELETE FROM \"messages\"");
        // A link left at sub by the case before goes first: emptying it
        // would empty where it leads.
        if (QFileInfo(sub).isSymLink()) {
            ASSERT_TRUE(QFile::remove(sub));
        }
        QDir(sub).removeRecursively();
        QDir(sub + ".real").removeRecursively();
        QFile::remove(path("ascii/good/m3.txt"));
        QFile::remove(out + "pstproc.bat");
        if (c.batchSwaps)
            writeFile(out + "pstproc.bat", swapByBatch);
        FixtureModes::Folder(sub);
        writeFile(name, "inside");
        // Taken before the pass, because after a swap the same call would follow the link and give
        // the path outside.
        const QString resolved = QFileInfo(name).canonicalFilePath();
        QStringList looked;
        // The hook is called with the judged path once the look is done and before the file is
        // opened. It notes the path and then makes the swap of this case.
        DeliveryFile::BetweenLookAndOpen = [&](const QString& judged) {
            looked << judged;
            c.between();
        };
        const QStringList before = files(out);
        const int id = addMessage("C", name);
        sendPass("C");
        // The hook outlives this loop but captures its locals by reference, so it is cleared
        // before any assert can leave the test.
        DeliveryFile::BetweenLookAndOpen = nullptr;
        // One look per message, and at the resolved path, not at the name as it was queued.
        EXPECT_EQ(looked, QStringList{resolved});
        QStringList made = files(out);
        for (const QString& f : before)
            made.removeAll(f);
        made.removeAll("pstproc.bat");
        EXPECT_EQ(readFile(path("outside/m3.txt")), "outside secret");
        EXPECT_EQ(QFile::exists(path("ascii/good/m3.txt")), c.moved);
        if (c.copied.isEmpty()) {
            EXPECT_TRUE(made.isEmpty()) << made.join(' ').toStdString();
            // Leaves open whether the message is to be retried or has failed for good; it must
            // just not count as delivered without error.
            EXPECT_FALSE(colFlag(id, "sent") && !colFlag(id, "error"));
            continue;
        }
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(readFile(out + made[0]), c.copied);
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_FALSE(colFlag(id, "error"));
        if (c.moved) {
            EXPECT_EQ(readFile(path("ascii/good/m3.txt")), "inside");
        } else {
            // The batch moved the folder aside, so the source is found under its new name,
            // unchanged. The message still counts as sent without error, since the copy was made.
            EXPECT_EQ(readFile(sub + ".real/m3.txt"), "inside");
        }
    }
    QFile::remove(out + "pstproc.bat");
}

// An allowed folder that is empty (a connector whose drop folder is not
// set) allows nothing: it is not the working folder, which may be any
// folder at all.
TEST_P(FileRun, AnEmptyAllowedFolderIsNoneNotTheWorkingFolder)
{
    FixtureModes::Folder(path("cwd"));
    writeFile(path("cwd/m.txt"), "in the working folder");
    const QString before = QDir::currentPath();
    // With the file's own folder as working folder, an empty entry taken for "." would allow the
    // file, and the test would notice.
    ASSERT_TRUE(QDir::setCurrent(path("cwd")));
    const QString empty = DeliveryFile::AllowedMessageFile(path("cwd/m.txt"), {QString()});
    // An empty entry must not spoil the list either: the real folder after it still counts.
    const QString named = DeliveryFile::AllowedMessageFile(path("cwd/m.txt"), {QString(), path("cwd")});
    QByteArray bytes;
    const QString read = DeliveryFile::ReadAllowedMessageFile(path("cwd/m.txt"), {QString()}, bytes);
    // The working folder belongs to the whole process, so it is put back before the results are
    // checked and a failed check can't leave later tests in it.
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_TRUE(empty.isEmpty()) << empty.toStdString();
    EXPECT_TRUE(read.isEmpty() && bytes.isEmpty());
    EXPECT_EQ(named, QFileInfo(path("cwd/m.txt")).canonicalFilePath());
}

TEST_P(FileRun, FailedWritesReachTheLimitThenFail)
{
    // A folder that does not exist is not created: every write fails.
    addFileCarrier("M", path("missing/"), ".txt");
    const int id = addMessage("M", "lost");
    // With a limit of 2 the first two passes raise both counts. The third finds the message at the
    // limit: its count stays at 2, it is closed as sent with error, and the carrier's count goes
    // back to 0.
    form->RetryLimit = 2;
    const QStringList expected[] = {{"1", "1"}, {"2", "2"}, {"2", "0"}};  // message, carrier retries
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        // Needed on each round, since the pass before has just tried the message.
        makeDue();
        sendPass("M");
        EXPECT_EQ(col(id, "retries"), expected[pass][0]);
        EXPECT_EQ(carrierRetries("M"), expected[pass][1]);
        EXPECT_EQ(colFlag(id, "sent"), pass == 2);
    }
    // One line per pass, so the last one also tried to write before it gave up.
    EXPECT_EQ(ownLog().count("Message not accepted\r\n"), 3);
    EXPECT_TRUE(colFlag(id, "error"));
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice DB Msg:lost Sent Msg:lost"));
    // Three failed tries leave a single bad file, not one per try.
    EXPECT_EQ(badFiles().size(), 1);
    EXPECT_FALSE(QDir(path("missing")).exists());
}

TEST_P(FileRun, TheLastMessageDecidesTheRun)
{
    // carl's messages name a message file that does not exist: refused.
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\") VALUES ('carl', 'Carl C', '777')");
    // The setting hangs on carl, not on the carrier, so the same text is a file name for him and
    // plain text for bob. One carrier thus has a message that fails and one that succeeds.
    addTemplate(40, "carl", "SendMessageFile = True");
    struct Case {
        QStringList users;
        // From 1 at the start; the engine counts on the carrier's count as
        // it is at the run's end, here the 0 bob's delivery wrote.
        const char* carrierRetries;
    } cases[] = {
        {{"bob", "carl"}, "1"},
        {{"carl", "bob"}, "0"},
        {{"nobody"}, "1"},  // no recipient found: no failed run
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("L%1").arg(n);
        SCOPED_TRACE(key.toStdString());
        const QString folder = path(QStringLiteral("last%1/").arg(n++));
        FixtureModes::Folder(folder);
        // Starts at 1 so that the outcomes can be told apart. With carl last, bob's delivery
        // writes 0 and the failed run adds one, giving 1 and not 2; with bob last it stays at 0.
        addFileCarrier(key, folder, ".txt", 0, 1);
        // The messages are queued in the order of the list, which decides whose comes last in the
        // pass.
        for (const QString& u : c.users)
            addMessage(key, path("ascii/process/none.txt"), 0, QString(), u);
        sendPass(key);
        EXPECT_EQ(carrierRetries(key), c.carrierRetries);
    }
}

}  // namespace
