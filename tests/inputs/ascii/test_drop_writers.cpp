// Drop files as producers really write them, on both engines: written in
// place under the final name by a shell's redirect that pauses, by a program
// that keeps the file open between two writes, or by cp from a stream that
// pauses, each is taken once whole, never while its writer is at it; names
// that are not UTF-8 (an older tool's Latin-1) and texts in UTF-16 with their
// byte-order mark are read as any other, a lone surrogate as U+FFFD; files a
// stuck writer holds keep no other file out of a pass.
#include "AsciiTest.h"
#include "support/Wait.h"

#include <QProcess>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

class DropWritersTest : public AsciiTest {
protected:
    void SetUp() override
    {
        AsciiTest::SetUp();
        addCast();
    }
    // The copies kept in process/ (no taken file, no part).
    QStringList keptCopies()
    {
        QStringList kept;
        for (const QString& f : filesIn(QStringLiteral("P/process")))
            if (!f.startsWith(QLatin1Char('.')) && !f.endsWith(QStringLiteral(".taken")))
                kept << f;
        return kept;
    }
    // A file of the polled folder named by raw bytes, as a share may name it.
    void writeRawName(const QByteArray& name, const QByteArray& content)
    {
        const QByteArray file = QFile::encodeName(path(QStringLiteral("P/"))) + name;
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
    }
    // The names in the polled folder as bytes (the listing of Qt decodes).
    QList<QByteArray> rawNames()
    {
        QList<QByteArray> names;
        DIR* d = ::opendir(QFile::encodeName(path(QStringLiteral("P"))).constData());
        while (const dirent* e = d ? ::readdir(d) : nullptr)
            if (e->d_type == DT_REG)
                names << QByteArray(e->d_name);
        if (d)
            ::closedir(d);
        return names;
    }
};

// Each producer writes its first part, pauses past the stand-still interval
// while it still holds the file open, and writes the rest. A pass while it
// pauses leaves the file, saying so once; the file is taken after the
// writer let go, with the whole text, and the kept copy is the whole file.
TEST_P(DropWritersTest, AFileStillBeingWrittenIsTakenOnceWhole)
{
    const QByteArray big = QByteArray("john\nops\n") + QByteArray(1500000, 'b') + QByteArray(500000, 'e') + "\n";
    writeFile(path("head.bin"), big.left(1500009));
    writeFile(path("rest.bin"), big.mid(1500009));
    struct Case {
        const char* name;
        QStringList program;
        QByteArray whole;
    };
    const Case cases[] = {
        {"check.asc",
         {"/bin/sh", "-c", "{ printf 'john\\nops\\nDisk check: '; sleep 3; printf 'volume /srv 98%% full\\n'; } > \"$1\"",
          "producer"},
         "john\nops\nDisk check: volume /srv 98% full\n"},
        {"held.asc",
         {"python3", "-c",
          "import sys, time\n"
          "f = open(sys.argv[1], 'w')\n"
          "f.write('mary\\nops\\nfirst half, '); f.flush()\n"
          "time.sleep(4)\n"
          "f.write('second half\\n'); f.close()\n"},
         "mary\nops\nfirst half, second half\n"},
        {"big.asc", {"/bin/sh", "-c", "{ cat \"$2\"; sleep 3; cat \"$3\"; } | cp /dev/stdin \"$1\"", "producer"}, big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->Execute(QStringLiteral("DELETE FROM \"messages\""));
        for (const QString& f : filesIn(QStringLiteral("P/process")))
            QFile::remove(path(QStringLiteral("P/process/") + f));
        const QString file = path(QStringLiteral("P/") + QLatin1String(c.name));
        QStringList args = c.program.mid(1);
        args << file << path("head.bin") << path("rest.bin");
        QProcess producer;
        producer.start(c.program.first(), args);
        ASSERT_TRUE(producer.waitForStarted());
        ASSERT_TRUE(waitFor([&] { return QFileInfo(file).size() > 0; }));
        // A pass while the writer still runs (so held the file open all
        // through the pass) takes nothing.
        RizEdavi::check_for_messages(*state);
        const bool sawItWriting = producer.state() != QProcess::NotRunning;
        if (sawItWriting) {
            EXPECT_TRUE(rows().isEmpty());
            EXPECT_TRUE(QFile::exists(file));
        }
        EXPECT_TRUE(waitFor(
            [&] {
                RizEdavi::check_for_messages(*state);
                return producer.state() == QProcess::NotRunning && !QFile::exists(file);
            },
            60000));
        producer.waitForFinished();
        EXPECT_EQ(producer.exitCode(), 0) << producer.readAllStandardError().toStdString();
        const QList<Row> got = rows();
        ASSERT_EQ(got.size(), 1);
        const qsizetype textAt = c.whole.indexOf('\n', c.whole.indexOf('\n') + 1) + 1;
        EXPECT_EQ(got[0].value("message"), QString::fromUtf8(c.whole.mid(textAt)).left(16000));
        const QStringList kept = keptCopies();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0], got[0].value("ascii_file"));
        EXPECT_TRUE(readFile(path(QStringLiteral("P/process/") + kept[0])) == c.whole);
        if (sawItWriting) {
            EXPECT_EQ(log().count(QStringLiteral("File still being written - left for a later pass: ") +
                                  QLatin1String(c.name)),
                      1);
        }
    }
}

// A name in Latin-1 takes its Windows-1252 reading (beside a file that
// already has that name, with a number before its ending) and is read; the
// line shows the bytes it had. A UTF-8 name is read as it stands.
TEST_P(DropWritersTest, ANameThatIsNotUtf8IsReadUnderItsWindows1252Reading)
{
    writeRawName("St\xc3\xb6rung.asc", "john\r\nops\r\nUTF-8 name");
    writeRawName("St\xf6rung.asc", "mary\r\nops\r\nLatin-1 name");
    writeRawName("Alarm \xe0 \\ \x01.ASC", "john\r\nops\r\nanother");
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_TRUE(rawNames().isEmpty());
    QStringList got;
    for (const Row& r : rows())
        got << r.value("message") + QStringLiteral(" | ") + r.value("ascii_file").section(QLatin1Char('.'), 0, -2);
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("Latin-1 name | St\u00f6rung.1"), QStringLiteral("UTF-8 name | St\u00f6rung"),
                                QStringLiteral("another | Alarm \u00e0 \\ \u0001")}));
    const QString l = log();
    // (The log shows a character outside ASCII by its code.)
    EXPECT_TRUE(l.contains(QStringLiteral("Drop file name is not UTF-8, renamed: St\\xf6rung.asc to St<246>rung.1.asc")))
        << l.toStdString();
    EXPECT_TRUE(l.contains(QStringLiteral("Drop file name is not UTF-8, renamed: Alarm \\xe0 \\x5c \\x01.ASC to")));
    EXPECT_EQ(keptCopies().size(), 3);
}

// A text in UTF-16 with its byte-order mark, as Windows editors and shells
// write "Unicode", is read as UTF-16 either way round.
TEST_P(DropWritersTest, Utf16WithItsByteOrderMarkIsRead)
{
    const QString text = QStringLiteral("john\r\nops\r\nSt\u00f6rung \u20ac 5\r\n");
    QByteArray le = "\xff\xfe", be = "\xfe\xff";
    for (const QChar c : text) {
        le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    writeDrop("le.asc", le);
    writeDrop("be.asc", be);
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("user"), (QStringList{"john", "john"}));
    EXPECT_EQ(column("frm"), (QStringList{"ops", "ops"}));
    EXPECT_EQ(column("message"), (QStringList{"St\u00f6rung \u20ac 5\r\n", "St\u00f6rung \u20ac 5\r\n"}));
    EXPECT_TRUE(filesIn("P/bad").isEmpty());
}

// A writer stuck with more files open than a pass takes, all of them older
// than a file dropped whole after them: the whole file is taken in the first
// pass, and the held ones stay, each said once.
TEST_P(DropWritersTest, FilesAStuckWriterHoldsKeepNoOtherFileOut)
{
    QProcess writer;
    writer.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import os, sys, time\n"
                                 "held = []\n"
                                 "for i in range(120):\n"
                                 "    name = os.path.join(sys.argv[1], 'a%03d.asc' % i)\n"
                                 "    f = open(name, 'w'); f.write('john\\nops\\nhalf a page'); f.flush()\n"
                                 "    t = time.time() - 3600; os.utime(name, (t, t)); held.append(f)\n"
                                 "print('ready', flush=True)\n"
                                 "sys.stdin.read()\n"),
                  path(QStringLiteral("P"))});
    ASSERT_TRUE(writer.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return writer.canReadLine() || writer.waitForReadyRead(100); }, 30000));
    ASSERT_EQ(writer.readLine().trimmed(), QByteArray("ready"));
    writeDrop(QStringLiteral("z.asc"), "john\nops\nwhole page\n");

    EXPECT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("message"), QStringList{QStringLiteral("whole page\n")});
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("P/z.asc"))));
    EXPECT_EQ(filesIn(QStringLiteral("P")).filter(QStringLiteral(".asc")).size(), 120);
    // A pass with only held files finds nothing to take, and says nothing again.
    EXPECT_FALSE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(rows().size(), 1);
    const QString l = log();
    EXPECT_EQ(l.count(QStringLiteral("File still being written - left for a later pass: a000.asc")), 1);
    EXPECT_EQ(l.count(QStringLiteral("File still being written - left for a later pass: a119.asc")), 1);
    writer.closeWriteChannel();
    EXPECT_TRUE(writer.waitForFinished(10000));
}

// A surrogate without its partner (a tool that cut a text inside a pair) is
// no character: it is U+FFFD, and the character after it stays itself.
TEST_P(DropWritersTest, ALoneSurrogateInUtf16IsNoCharacter)
{
    const QList<char16_t> units = {u'j', u'o', u'h', u'n', u'\r', u'\n', u'o', u'p', u's', u'\r', u'\n', 0xD800,  u'x',
                                   u' ',  0xDC00, u'y', u' ', 0xD83D, 0xDD25, u' ', u'z', 0xD83D};
    QByteArray le = "\xff\xfe", be = "\xfe\xff";
    for (const char16_t u : units) {
        le.append(char(u & 0xff)).append(char(u >> 8));
        be.append(char(u >> 8)).append(char(u & 0xff));
    }
    writeDrop("le.asc", le);
    writeDrop("be.asc", be);
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    const QString text = QString::fromUtf8("\xEF\xBF\xBDx \xEF\xBF\xBDy \xF0\x9F\x94\xA5 z\xEF\xBF\xBD");
    EXPECT_EQ(column("message"), (QStringList{text, text}));
    EXPECT_TRUE(filesIn("P/bad").isEmpty());
}

ZL_DB_ENGINES(DropWritersTest);

}  // namespace
