// The web-form interface's outside filters on both engines, through a
// zlfilter program of the program folder: the raw filter works on the form
// file itself (edits it, deletes it, empties it), the interface filter's
// exchange text (user, sender, message and one more line break) and its
// result taken apart again, a one-line result, a missing settings file,
// and a form file whose name holds shell words reaching the program as one
// argument.
#include "WebTest.h"

#include "shared/db/mdlDatabaseTemplates.h"

namespace {

// The filter program: its settings file's base name says what it does to
// the file named last; its arguments and its input land beside it.
const char* kScript = R"(#!/bin/sh
umask 027
for a in "$@"; do last="$a"; done
mode=$(basename "${1#settingsfile=}" .flt)
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/args.txt"
cp "$last" "$dir/input.txt"
case "$mode" in
  upper) sed 's/^MSG=\(.*\)/MSG=\U\1/' < "$last" > "$last.new" && mv "$last.new" "$last" ;;
  delete) rm -f "$last" ;;
  empty) : > "$last" ;;
  oneline) printf 'Bob' > "$last" ;;
  swap) printf 'bob\r\nfilter desk\r\nfiltered text' > "$last" ;;
esac
)";

class WebFilterTest : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        addUser({QStringLiteral("alice")});
        addUser({QStringLiteral("bob")});
        prog = path(QStringLiteral("prog/"));
        for (const char* m : {"upper", "delete", "empty", "oneline", "swap", "echo"})
            writeFile(prog + QLatin1String(m) + QStringLiteral(".flt"), "x");
        writeFilterProgram(prog, kScript);
    }
    void settings(const QString& text)
    {
        mdlDatabase::SaveTemplate(10, QStringLiteral("zovera"), text, QString(), QString(), *db);
    }
    QString rowsText()
    {
        QStringList out;
        for (const WebRow& r : rows())
            out << r["user"] + QLatin1Char('|') + r["frm"] + QLatin1Char('|') + r["message"];
        return out.join(QLatin1Char('\n'));
    }
    void run(const QString& name = QString())
    {
        clearRows();
        QFile::remove(path(QStringLiteral("Logs/ZLGWeb.log")));
        dropForm(name.isEmpty() ? QStringLiteral("%1.msg").arg(++n) : name, form4("alice", "", "desk", "hello"));
        ASSERT_TRUE(pass());
        EXPECT_TRUE(filesIn(QStringLiteral("Cgi")).isEmpty());
    }
    QString prog;
    int n = 0;
};

TEST_P(WebFilterTest, RawFilterProgramWorksOnTheFormFile)
{
    const struct {
        const char* mode;
        const char* rows;
        const char* line;
    } cases[] = {
        {"upper", "alice|desk|HELLO\r\n", "Applying raw interface filter: "},
        {"delete", "", "Filter requested abort"},
        {"empty", "", "Message aborted - the filter has deleted the original message"},
        {"missing", "alice|desk|hello\r\n", " not found"},
    };
    failureNotices();
    for (const auto& c : cases) {
        settings(QStringLiteral("RawInterfaceFilter = %1%2.flt\r\n").arg(prog, QLatin1String(c.mode)));
        run();
        EXPECT_EQ(rowsText(), QLatin1String(c.rows)) << c.mode;
        EXPECT_TRUE(log().contains(QLatin1String(c.line))) << c.mode;
    }
    // A dropped file gets neither a bad copy nor a notice.
    EXPECT_TRUE(filesIn(QStringLiteral("Logs/badmsg")).isEmpty());
    EXPECT_TRUE(mailOut().isEmpty());
}

TEST_P(WebFilterTest, InterfaceFilterResultIsTakenApart)
{
    const struct {
        const char* mode;
        const char* rows;
    } cases[] = {
        {"swap", "bob|filter desk|filtered text"},
        // One line: the user (queued under its stored key); sender and
        // message are empty.
        {"oneline", "bob||"},
        {"echo", "alice|desk|hello\r\n\r\n\r\n"},
        {"delete", ""},
    };
    for (const auto& c : cases) {
        settings(QStringLiteral("InterfaceFilter = %1%2.flt\r\n").arg(prog, QLatin1String(c.mode)));
        run();
        EXPECT_EQ(rowsText(), QLatin1String(c.rows)) << c.mode;
    }
    // The exchange file: user, sender, message, each with its line break,
    // and one more; it is gone after the step.
    settings(QStringLiteral("InterfaceFilter = %1echo.flt\r\n").arg(prog));
    run();
    EXPECT_EQ(readFile(prog + QStringLiteral("input.txt")), QByteArray("alice\r\ndesk\r\nhello\r\n\r\n\r\n"));
    EXPECT_TRUE(filesIn(QStringLiteral("tmp")).isEmpty());
}

TEST_P(WebFilterTest, FileNameWithShellWordsIsOneArgument)
{
    settings(QStringLiteral("RawInterfaceFilter = %1echo.flt\r\n").arg(prog));
    const QString name = QStringLiteral("7 $(touch pwned); `id` x.msg");
    run(name);
    const QStringList args = QString::fromUtf8(readFile(prog + QStringLiteral("args.txt"))).split(QLatin1Char('\n'),
                                                                                                   Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], QStringLiteral("settingsfile=") + prog + QStringLiteral("echo.flt"));
    EXPECT_EQ(args[1], state->CgiFolder + name);
    EXPECT_FALSE(QFile::exists(prog + QStringLiteral("pwned")));
    EXPECT_EQ(rows().size(), 1);
}

ZL_DB_ENGINES(WebFilterTest);

}  // namespace
