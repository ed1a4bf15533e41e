// The file carriers' run in process, on both engines: the delivery file's
// name, bytes and cut, the refused folders and extensions, the hidden
// temporary file seen only as a rename, the post-processing batch, the copy
// of a message file (and the files it must not reach), failed writes up to
// the limit, and the last message deciding the run.
#include "connector/DialFormDb.h"
#include "connector/files/FileDelivery.h"

#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/Cp1252.h"
#include "support/FixtureModes.h"

#include <QRegularExpression>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

class FileRun : public DialFormDb {
protected:
    void SetUp() override
    {
        DialFormDb::SetUp();
        if (HasFatalFailure())
            return;
        FileDelivery::RegisterProtocols();
    }
    void addFileCarrier(const QString& key, const QString& folder, const QString& ext, int maxchars = 0, int retries = 0)
    {
        db->Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", "
                                   "\"phone_number\", \"failover\", \"retries\", \"message_limit\", \"max_pin_length\", "
                                   "\"maxchars\") VALUES (?, 'fil', ?, ?, '', ?, 0, 0, ?)"),
                    -1, {key, ext, folder, retries, maxchars});
    }
    void addTemplate(int type, const QString& name, const QString& settings, const QString& body = QString())
    {
        db->Execute(QStringLiteral("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") "
                                   "VALUES (?, ?, ?, '', ?)"),
                    -1, {type, name, settings, body});
    }
    // The visible files of a folder.
    static QStringList files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    static QStringList hidden(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(QRegularExpression("^\\."));
    }
    QString carrierRetries(const QString& key)
    {
        return value(QStringLiteral("SELECT \"retries\" FROM \"carriers\" WHERE \"carrier\" = '%1'").arg(key));
    }
    void makeDue() { db->Execute("UPDATE \"messages\" SET \"last_try\" = '2000-01-01 00:00:00'"); }
};
ZL_DB_ENGINES(FileRun);

TEST_P(FileRun, DeliveryFileNameBytesAndRefusals)
{
    struct Case {
        const char* folder;  // under the test home; "" empty, "rel:" relative as it stands
        const char* ext;
        const char* text;
        int userMax, carrierMax;
        const char* body;   // carrier's body pattern, or nullptr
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
        if (folderText.startsWith("rel:"))
            folder = folderText.mid(4);
        else if (!folderText.isEmpty()) {
            folder = path(folderText);
            FixtureModes::Folder(folder);
        }
        addFileCarrier(key, folder, QString::fromUtf8(c.ext), c.carrierMax);
        if (c.body)
            addTemplate(30, key, QString(), QString::fromUtf8(c.body));
        db->Execute("UPDATE \"users\" SET \"maxchars\" = ? WHERE \"user\" = 'bob'", -1, {c.userMax});
        const int id = addMessage(key, QString::fromUtf8(c.text));
        sendPass(key);
        if (c.reason) {
            EXPECT_TRUE(ownLog().contains(QString::fromUtf8(c.reason) + "\r\n")) << ownLog().toStdString();
            EXPECT_FALSE(colFlag(id, "sent"));
            EXPECT_EQ(col(id, "retries"), "1");
            EXPECT_FALSE(colFlag(id, "lock"));
            if (!folder.isEmpty() && QDir(folder).exists()) {
                EXPECT_TRUE(files(folder).isEmpty());
            }
            continue;
        }
        const QStringList names = files(folder);
        ASSERT_EQ(names.size(), 1) << names.join(",").toStdString();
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
        EXPECT_TRUE(messageLog().contains("SUCCESSFUL Stn:1 To:bob Frm:alice DB Msg:" + QString::fromUtf8(c.text).left(2)));
    }
    EXPECT_TRUE(ownLog().contains("Start delivery to carrier: F0\r\n"));
    EXPECT_TRUE(ownLog().contains("Deliver using File protocol\r\n"));
    EXPECT_FALSE(ownLog().contains("Disconnected from server"));
}

TEST_P(FileRun, WatcherSeesOnlyTheRename)
{
    const QString folder = path("watched");
    FixtureModes::Folder(folder);
    addFileCarrier("W", folder, ".txt");
    addMessage("W", "watched text");
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_GE(inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    sendPass("W");
    QStringList created, moved;
    alignas(inotify_event) char buf[8192];
    for (ssize_t len; (len = ::read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + len;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            const QString name = QString::fromLocal8Bit(e->name);
            ((e->mask & IN_MOVED_TO) ? moved : created) << name;
            p += sizeof(inotify_event) + e->len;
        }
    ::close(fd);
    const QStringList names = files(folder);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(moved, QStringList{names[0]});
    for (const QString& c : created) {
        EXPECT_TRUE(c.startsWith('.') && !c.endsWith(".txt")) << c.toStdString();
    }
    EXPECT_FALSE(created.isEmpty());
}

TEST_P(FileRun, PostProcessingBatchGetsThePathAsOneArgument)
{
    // Records its arguments beside itself.
    const QByteArray script = "printf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/ran-$(basename \"$0\")\"\n";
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
            EXPECT_FALSE(ownLog().contains("Post-processing file: " + folder));
            continue;
        }
        ASSERT_EQ(ran, QStringList{QStringLiteral("ran-") + c.ran});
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
    writeFile(path("secret.txt"), "secret");
    writeFile(path("ascii/process/m1.txt"), "from the drop folder");
    writeFile(path("extra/m2.txt"), "from an extra folder");
    ASSERT_TRUE(QFile::link(path("secret.txt"), path("ascii/process/link.txt")));
    FixtureModes::Folder(path("outside"));
    writeFile(path("outside/f.txt"), "outside");
    ASSERT_TRUE(QFile::link(path("outside"), path("ascii/process/linked")));
    mdlZLRegistry::CreateKey(mdlZLRegistry::ProductKey, HKEY_LOCAL_MACHINE);
    mdlZLRegistry::SetValue(mdlZLRegistry::ProductKey, QStringLiteral("Message_File_Folders"),
                            VbValue(path("nowhere") + ";" + path("extra")), REG_SZ);
    addFileCarrier("C", out, ".dat");
    addTemplate(30, "C", "SendMessageFile = True");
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
        const int id = addMessage("C", " " + c.name + " ");
        sendPass("C");
        const QStringList after = files(out);
        if (c.copied.isEmpty()) {
            EXPECT_EQ(after, before);
            EXPECT_TRUE(colFlag(id, "sent"));
            EXPECT_TRUE(colFlag(id, "error"));
            EXPECT_TRUE(ownLog().contains("Message file outside the allowed folders: " + c.name + "\r\n"));
            EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice DB Msg: " + c.name +
                                              "  Sent Msg: Contents of " + c.name));
            continue;
        }
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_TRUE(colFlag(id, "sent"));
        EXPECT_FALSE(colFlag(id, "error"));
        EXPECT_TRUE(QFile::exists(path(c.movedTo)));
        EXPECT_FALSE(QFile::exists(c.name));
        for (const QString& f : after)
            if (!before.contains(f)) {
                EXPECT_EQ(readFile(out + f), c.copied);
            }
    }
    EXPECT_EQ(readFile(path("secret.txt")), "secret");
    EXPECT_EQ(readFile(path("outside/f.txt")), "outside");
    EXPECT_TRUE(QFileInfo(path("ascii/process/link.txt")).isSymLink());
    EXPECT_TRUE(QFile::exists("/etc/passwd"));
}

TEST_P(FileRun, FailedWritesReachTheLimitThenFail)
{
    // A folder that does not exist is not created: every write fails.
    addFileCarrier("M", path("missing/"), ".txt");
    const int id = addMessage("M", "lost");
    form->RetryLimit = 2;
    const QStringList expected[] = {{"1", "1"}, {"2", "2"}, {"2", "0"}};  // message, carrier retries
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        makeDue();
        sendPass("M");
        EXPECT_EQ(col(id, "retries"), expected[pass][0]);
        EXPECT_EQ(carrierRetries("M"), expected[pass][1]);
        EXPECT_EQ(colFlag(id, "sent"), pass == 2);
    }
    EXPECT_EQ(ownLog().count("Message not accepted\r\n"), 3);
    EXPECT_TRUE(colFlag(id, "error"));
    EXPECT_TRUE(messageLog().contains("FAILED Stn:1 To:bob Frm:alice DB Msg:lost Sent Msg:lost"));
    EXPECT_EQ(badFiles().size(), 1);
    EXPECT_FALSE(QDir(path("missing")).exists());
}

TEST_P(FileRun, TheLastMessageDecidesTheRun)
{
    // carl's messages name a message file that does not exist: refused.
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"id\") VALUES ('carl', 'Carl C', '777')");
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
        addFileCarrier(key, folder, ".txt", 0, 1);
        for (const QString& u : c.users)
            addMessage(key, path("ascii/process/none.txt"), 0, QString(), u);
        sendPass(key);
        EXPECT_EQ(carrierRetries(key), c.carrierRetries);
    }
}

}  // namespace
