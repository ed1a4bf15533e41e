// The pieces every input interface shares, on both engines where rows are
// written: the queue row cuts each text to its column and drops NULs (an
// over-long ad-hoc name or a NUL in a sender must not fail the insert on
// every retry), the word split keeps its word limit, exchange files live in
// a folder of the home no other account may enter, and the polled-folder
// listing gives files left for later no place among a pass's files.
#include "database/SchemaTest.h"

#include "shared/input/InputFiles.h"
#include "shared/input/InputFilters.h"
#include "shared/input/InputQueueRow.h"
#include "shared/input/InputText.h"
#include "support/FixtureModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utime.h>

namespace {

class InputQueueRowTest : public SchemaTest {};

TEST_P(InputQueueRowTest, EveryTextIsCutToItsColumnAndLosesItsNuls)
{
    auto db = created();
    InputQueueRow::QueueRow row;
    row.station = 2;
    row.creator_name = QStringLiteral("RovErid");
    row.creator_machine = QString(50, QLatin1Char('m'));
    row.retry_interval = 60;
    row.user = QString(300, QLatin1Char('u'));
    row.pin = QString(90, QLatin1Char('9'));
    row.message = QStringLiteral("text") + QChar(0) + QStringLiteral("more");
    row.frm = QStringLiteral("o'brien") + QChar(0) + QStringLiteral("@x.example");
    row.original_recipient = QString(35, QLatin1Char('o')) + QStringLiteral("-123456789");
    row.mail_file = QStringLiteral("a$b$1.pro");
    row.transaction = 77;
    InputQueueRow::InsertQueueRow(*db, row, "test");
    auto rs = db->OpenRecordset(QStringLiteral(
        "SELECT \"user\", \"pin\", \"message\", \"frm\", \"original_recipient\", \"last_recipient\", \"creator_machine\", "
        "\"station\", \"mail_file\", \"ascii_file\", \"transaction\" FROM \"messages\""));
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields(QStringLiteral("user")).toText().size(), 255);
    EXPECT_EQ(rs->Fields(QStringLiteral("pin")).toText().size(), 80);
    EXPECT_EQ(rs->Fields(QStringLiteral("message")).toText(), QStringLiteral("textmore"));
    EXPECT_EQ(rs->Fields(QStringLiteral("frm")).toText(), QStringLiteral("o'brien@x.example"));
    EXPECT_EQ(rs->Fields(QStringLiteral("original_recipient")).toText().size(), 40);
    EXPECT_EQ(rs->Fields(QStringLiteral("last_recipient")).toText().size(), 40);
    EXPECT_EQ(rs->Fields(QStringLiteral("creator_machine")).toText().size(), 40);
    EXPECT_EQ(rs->Fields(QStringLiteral("station")).toText(), QStringLiteral("2"));
    EXPECT_EQ(rs->Fields(QStringLiteral("mail_file")).toText(), QStringLiteral("a$b$1.pro"));
    EXPECT_EQ(rs->Fields(QStringLiteral("ascii_file")).toText(), QString());
    EXPECT_EQ(rs->Fields(QStringLiteral("transaction")).toText(), QStringLiteral("77"));
}

// The values travel apart from the statement: texts that a literal would
// have to quote or that read as Jet forms are stored as they came, and a
// text left empty is '' (what "none" is in these columns), never NULL.
TEST_P(InputQueueRowTest, RowsOfOneSendStoreTheirTextsAsTheyCame)
{
    auto db = created();
    const QStringList texts = {QStringLiteral("It's [user] & #1/1/2020# at Now()"), QStringLiteral("? * %_ ;--"),
                               QStringLiteral("'); DELETE FROM \"messages\"; --"), QStringLiteral("Zürich €")};
    QList<InputQueueRow::QueueRow> rows;
    for (const QString& text : texts) {
        InputQueueRow::QueueRow row;
        row.user = QStringLiteral("john");
        row.message = text;
        row.frm = text;
        row.transaction = 5;
        rows << row;
    }
    InputQueueRow::InsertQueueRows(*db, rows, "test");
    auto rs = db->OpenRecordset(QStringLiteral("SELECT \"message\", \"frm\" FROM \"messages\" ORDER BY \"message_id\""));
    QStringList stored;
    for (; !rs->Eof(); rs->MoveNext()) {
        EXPECT_EQ(rs->Fields(1).toText(), rs->Fields(0).toText());
        stored << rs->Fields(0).toText();
    }
    EXPECT_EQ(stored, texts);
    EXPECT_EQ(one(*db, QStringLiteral("SELECT COUNT(*) FROM \"messages\" WHERE \"pin\" = '' AND \"carrier\" = '' AND "
                                      "\"ascii_file\" = '' AND \"mail_file\" = '' AND \"creator_name\" = '' AND "
                                      "\"original_recipient\" = '' AND \"last_recipient\" = '' AND \"server\" = ''")),
              QString::number(texts.size()));
}

ZL_DB_ENGINES(InputQueueRowTest);

TEST(InputText, SplitWordsKeepsItsWordLimitAndTheRemainder)
{
    struct Case {
        QString text;
        int cut;
        int limit;
        QStringList words;
    };
    const Case cases[] = {
        {QStringLiteral("a b c"), 40, 100, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("a b c d"), 40, 2, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c d")}},
        {QStringLiteral("abcdef gh"), 3, 100, {QStringLiteral("abc"), QStringLiteral("gh")}},
        {QString(), 40, 100, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputText::SplitWords(c.text, c.cut, c.limit), c.words) << c.text.toStdString();
    // 150 names with the limit 100: 100 words and one remainder of 50 names, cut.
    QStringList names;
    for (int i = 0; i < 150; ++i)
        names << QStringLiteral("n%1").arg(i);
    const QStringList words = InputText::SplitWords(names.join(QLatin1Char(' ')), 40, 100);
    ASSERT_EQ(words.size(), 101);
    EXPECT_EQ(words[100], names.mid(100).join(QLatin1Char(' ')).left(40));
}

class ExchangeFolderTest : public ZlTest {};

TEST_F(ExchangeFolderTest, IsAPrivateFolderOfTheHome)
{
    const QString folder = InputFilters::ExchangeFolder();
    EXPECT_EQ(folder, path(QStringLiteral("tmp/")));
    const QFileInfo fi(folder);
    ASSERT_TRUE(fi.isDir());
    // Like every folder of the home: the owner's and the family group's
    // (the exchange files in it are the owner's alone), no one else's.
    EXPECT_EQ(fi.permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::WriteGroup |
                                  QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

class ListByAgeTest : public ZlTest {
protected:
    // A file of the folder whose modification time is ageSeconds ago.
    void fileAged(const QString& name, int ageSeconds)
    {
        QFile f(path(QStringLiteral("in/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        const time_t t = time(nullptr) - ageSeconds;
        const utimbuf times{t, t};
        ASSERT_EQ(::utime(QFile::encodeName(f.fileName()).constData(), &times), 0);
    }
    static QStringList names(const QList<QFileInfo>& files)
    {
        QStringList n;
        for (const QFileInfo& f : files)
            n << f.fileName();
        return n;
    }
};

TEST_F(ListByAgeTest, FilesLeftForLaterTakeNoPlace)
{
    FixtureModes::Folder(path(QStringLiteral("in")));
    // 250 files "a000" .. "a249" held by their writer, the oldest of all,
    // and 120 free ones after them by name, older by name.
    for (int i = 0; i < 250; ++i)
        fileAged(QStringLiteral("a%1.asc").arg(i, 3, 10, QLatin1Char('0')), 7200);
    for (int i = 0; i < 120; ++i)
        fileAged(QStringLiteral("b%1.asc").arg(i, 3, 10, QLatin1Char('0')), 2600 + i * 10);
    const QString folder = path(QStringLiteral("in/"));
    int runs = 0;
    qsizetype judged = 0;
    const InputFiles::Takeable free = [&](const QList<QFileInfo>& run) {
        ++runs;
        judged += run.size();
        QList<bool> verdicts;
        for (const QFileInfo& f : run)
            verdicts << f.fileName().startsWith(QLatin1Char('b'));
        return verdicts;
    };
    const QList<QFileInfo> files = InputFiles::ListByAge(folder, QStringLiteral("*.asc"), 100, nullptr, true, free);
    // The pass's bound holds: the first 100 free files by name, oldest first.
    QStringList expected;
    for (int i = 99; i >= 0; --i)
        expected << QStringLiteral("b%1.asc").arg(i, 3, 10, QLatin1Char('0'));
    EXPECT_EQ(names(files), expected);
    // The runs grow, so the held files cost a few judgements, not one for
    // each hundred of them; nothing is judged twice.
    EXPECT_LE(runs, 4);
    EXPECT_LE(judged, 370);

    // Without a judge the listing is as it always was: the first 100 by name.
    const QList<QFileInfo> plain = InputFiles::ListByAge(folder, QStringLiteral("*.asc"), 100);
    ASSERT_EQ(plain.size(), 100);
    EXPECT_EQ(plain.first().fileName(), QStringLiteral("a000.asc"));
    // In name order when not by age; a judge that takes all takes the first 100.
    const QList<QFileInfo> all = InputFiles::ListByAge(folder, QStringLiteral("b*.asc"), 100, nullptr, false,
                                                       [](const QList<QFileInfo>& run) { return QList<bool>(run.size(), true); });
    ASSERT_EQ(all.size(), 100);
    EXPECT_EQ(all.first().fileName(), QStringLiteral("b000.asc"));
    EXPECT_EQ(all.last().fileName(), QStringLiteral("b099.asc"));
    // A folder of nothing but files left over gives an empty pass.
    EXPECT_TRUE(InputFiles::ListByAge(folder, QStringLiteral("a*.asc"), 100, nullptr, true, free).isEmpty());
}

}  // namespace
