// The exchange file dialect against an independent reader and writer: the
// bytes our writer puts down, what the peer reads of them and back, the
// reading rules on malformed files, the version line, and the dates.
#include "ExchangePeer.h"
#include "support/ZlTest.h"

#include "shared/exchange/ExchangeDates.h"
#include "shared/exchange/ExchangeFileReader.h"
#include "shared/exchange/ExchangeFileWriter.h"
#include "shared/log/ZlError.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace exchange;

namespace {

struct Row {
    QString text;
    VbValue number;
    VbValue flag;
    VbValue date;
};

QList<Field> fieldsOf(const Row& r)
{
    return {{FieldKind::EscapedText, r.text}, {FieldKind::Number, r.number}, {FieldKind::YesNo, r.flag},
            {FieldKind::Date, r.date}};
}

const QDateTime kMoment(QDate(2024, 5, 8), QTime(13, 0, 22));

}  // namespace

class ExchangeFormat : public ZlTest {
protected:
    QString file(const char* name) { return path(QString::fromLatin1(name)); }

    void writeRows(const QString& f, const QList<Row>& rows)
    {
        ExchangeFileWriter w(f);
        w.WriteVersion();
        w.WriteNames({"name", "limit", "flag", "when"});
        for (const Row& r : rows)
            w.WriteFields(fieldsOf(r));
        w.Close();
    }

    // Every row of a file as our reader takes it, after the header.
    QList<QStringList> readAll(const QString& f, int n, QString* error = nullptr)
    {
        ExchangeFileReader r(f);
        const QString first = r.ReadFirstLine();
        QList<QStringList> rows;
        if (!ExchangeFileReader::VersionOk(first)) {
            if (error)
                *error = "version";
            return rows;
        }
        try {
            QStringList fields;
            while (!r.AtEnd()) {
                r.ReadRow(n, fields);
                rows << fields;
            }
        } catch (const ZlError& e) {
            if (error)
                *error = QString::number(e.number);
            rows << QStringList{"error", QString::number(e.number)};
        }
        return rows;
    }
};

TEST_F(ExchangeFormat, WriterBytesReadBackByThePeerAndByUs)
{
    const QList<Row> rows = {
        {"He said \"hi\" / bye\r\n", qint32(160), true, kMoment},
        {"North, 2", qint32(-3), false, QDateTime(QDate(2024, 5, 8), QTime(0, 0))},
        {"é€Ω\t\\2024\\", 2.5, VbValue::Null(), QDateTime(QDate(1899, 12, 30), QTime(7, 5, 0))},
        {"", VbValue::Null(), false, VbValue::Null()},
        {"=HYPERLINK(\"x\")", 0.1, true, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
    };
    const QString f = file("carriers.csv");
    writeRows(f, rows);

    const QByteArray bytes = readFile(f);
    EXPECT_TRUE(bytes.startsWith("1000\r\n\"name\",\"limit\",\"flag\",\"when\"\r\n"));
    EXPECT_TRUE(bytes.contains("\"He said \\034hi\\034 \\047 bye\\013\\010\",160,#TRUE#,#2024-05-08 13:00:22#\r\n"));
    EXPECT_TRUE(bytes.contains("\"North, 2\",-3,#FALSE#,#2024-05-08#\r\n"));
    // é and € have Windows-1252 codes and are escaped; Ω has none and goes
    // as its UTF-8 bytes; the backslash is always escaped.
    EXPECT_TRUE(bytes.contains("\"\\233\\128" "\xCE\xA9" "\\009\\0922024\\092\",2.5,#NULL#,#07:05:00#\r\n"));
    EXPECT_TRUE(bytes.contains("\"\",#NULL#,#FALSE#,#NULL#\r\n"));
    EXPECT_TRUE(bytes.contains(",0.1,#TRUE#,#00:00:00#\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Lines end only with CR LF: no bare LF or CR.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count("\r"), bytes.count("\r\n"));

    const QJsonObject peer = ExchangePeer::read(f, 4);
    ASSERT_TRUE(peer["error"].isNull()) << peer["error"].toString().toStdString();
    const QJsonArray prow = peer["rows"].toArray();
    ASSERT_EQ(prow.size(), rows.size() + 1);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(prow[i + 1].toArray()[0].toString(), rows[i].text) << i;

    const QList<QStringList> ours = readAll(f, 4);
    ASSERT_EQ(ours.size(), rows.size() + 1);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(DecodeField(ours[i + 1][0], Treatment::Unescape).toText(), rows[i].text) << i;
        EXPECT_EQ(ours[i + 1][2] == "#TRUE#", rows[i].flag.toCBool().value_or(false)) << i;
        if (rows[i].date.isNull())
            EXPECT_TRUE(DecodeField(ours[i + 1][3], Treatment::Date).isNull()) << i;
        else
            EXPECT_EQ(DecodeField(ours[i + 1][3], Treatment::Date).toCDate(), rows[i].date.toCDate()) << i;
    }
    EXPECT_TRUE(DecodeField(ours[4][1], Treatment::Number).isNull());
    EXPECT_EQ(DecodeField(ours[3][1], Treatment::Number).toCDbl(), 2.5);
}

TEST_F(ExchangeFormat, PeerFilesReadByUs)
{
    const QString f = file("peer.csv");
    const QJsonArray rows = {
        QJsonArray{QJsonArray{"raw", "carrier"}, QJsonArray{"raw", "limit"}},
        QJsonArray{QJsonArray{"text", "a/b \"c\" é€Ω\r\n"}, QJsonArray{"number", 160}},
        QJsonArray{QJsonArray{"text", "x\\092y"}, QJsonArray{"number", QJsonValue()}},
    };
    ExchangePeer::write(f, rows);
    const QList<QStringList> ours = readAll(f, 2);
    ASSERT_EQ(ours.size(), 3);
    EXPECT_EQ(DecodeField(ours[1][0], Treatment::Unescape).toText(), "a/b \"c\" é€Ω\r\n");
    EXPECT_EQ(DecodeField(ours[1][1], Treatment::Number).toCLng(), 160);
    EXPECT_EQ(DecodeField(ours[2][0], Treatment::Unescape).toText(), "x\\092y");
    EXPECT_TRUE(DecodeField(ours[2][1], Treatment::Number).isNull());
}

TEST_F(ExchangeFormat, MalformedFilesFollowTheReadingRules)
{
    struct Case {
        const char* name;
        QList<QStringList> rows;  // after the header; {"error", n} for a raised read
    };
    const QList<Case> cases = {
        {"doubled_quotes", {{"a", "1"}, {"c", "2"}}},
        {"after_quote", {{"a", "1"}, {"c", "2"}}},
        {"raw_crlf", {{"a\r\nb", "1"}, {"c", "2"}}},
        // A row is the next N fields: the short line takes its second field
        // from the next line.
        {"short_line", {{"a", "1"}, {"c", "2"}}},
        {"cut_in_row", {{"a", "1"}, {"error", "62"}}},
        {"nul_bytes", {{QString::fromLatin1("a\0b", 3), "1"}, {"c", "2"}}},
        {"formula", {{"=HYPERLINK(\\034x\\034)", "1"}, {"+1 555", "2"}}},
        // A blank line after the last row begins a row with an empty key,
        // which the file's end cuts short.
        {"blank_line_end", {{"a", "1"}, {"error", "62"}}},
    };
    for (const Case& c : cases) {
        const QString f = path(QString::fromLatin1(c.name) + ".csv");
        ExchangePeer::hostile(c.name, f);
        QList<QStringList> rows = readAll(f, 2);
        ASSERT_FALSE(rows.isEmpty()) << c.name;
        rows.removeFirst();
        EXPECT_EQ(rows, c.rows) << c.name;
        // The peer reads the same fields where the file is whole.
        const QJsonObject peer = ExchangePeer::read(f, 2, false);
        const QJsonArray prows = peer["rows"].toArray();
        for (int i = 0; i < c.rows.size() && c.rows[i][0] != "error"; ++i)
            EXPECT_EQ(prows[i + 1].toArray()[0].toString(), c.rows[i][0]) << c.name << " row " << i;
    }
    // The formula texts travel unchanged once unescaped.
    EXPECT_EQ(DecodeField("=HYPERLINK(\\034x\\034)", Treatment::Unescape).toText(), "=HYPERLINK(\"x\")");
}

TEST_F(ExchangeFormat, VersionLine)
{
    struct Case {
        const char* line;
        bool ok;
    };
    const Case cases[] = {{"1000", true},   {" 1000", true},    {"1000.0", true}, {"1000abc", true},
                          {"999", false},   {"", false},        {"\"1000\"", false}, {"&H3E8", false},
                          {"10000", false}, {"-1000", false}};
    for (const Case& c : cases) {
        const QString f = file("v.csv");
        writeFile(f, QByteArray(c.line) + "\r\n\"a\"\r\n");
        ExchangeFileReader r(f);
        EXPECT_EQ(ExchangeFileReader::VersionOk(r.ReadFirstLine()), c.ok) << c.line;
        // The peer agrees on the files it can tell apart.
        if (QByteArray(c.line) != "&H3E8") {
            EXPECT_EQ(ExchangePeer::read(f, 1)["error"].toString() != "version", c.ok) << c.line;
        }
    }
}

// Only the regular file a caller looked at is read: never a link (one swapped
// in after the look), a FIFO (whose open would hang), or another file put
// under the name meanwhile.
TEST_F(ExchangeFormat, OpensOnlyTheRegularFileLookedAt)
{
    const QString real = file("real.csv"), other = file("other.csv");
    writeFile(real, "1000\r\n");
    writeFile(other, "1000\r\n");
    struct stat looked {};
    ASSERT_EQ(::lstat(qPrintable(real), &looked), 0);
    ASSERT_EQ(::symlink(qPrintable(real), qPrintable(file("link.csv"))), 0);
    ASSERT_EQ(::mkfifo(qPrintable(file("fifo.csv")), 0600), 0);
    const struct {
        QString path;
        const struct stat* checked;
        int error;  // 0: read
    } cases[] = {{real, nullptr, 0}, {real, &looked, 0},       {file("link.csv"), nullptr, 53},
                 {file("fifo.csv"), nullptr, 75}, {other, &looked, 75}, {file("none.csv"), nullptr, 53}};
    for (const auto& c : cases) {
        int error = 0;
        try {
            ExchangeFileReader r(c.path, c.checked);
            EXPECT_TRUE(ExchangeFileReader::VersionOk(r.ReadFirstLine())) << c.path.toStdString();
        } catch (const ZlError& e) {
            error = e.number;
        }
        EXPECT_EQ(error, c.error) << c.path.toStdString();
    }
}

// A number field is tested against its column's range before any cast:
// outside it the field fails with 6 "Overflow" instead of a wrapped value.
TEST_F(ExchangeFormat, NumberFieldsOutsideTheColumnRangeFail)
{
    const struct {
        const char* field;
        double value;  // NAN: the field fails
    } cases[] = {{"2147483647", 2147483647.0}, {"-2147483648", -2147483648.0}, {"2147483647.4", 2147483647.4},
                 {"160abc", 160.0},             {"", 0.0},                      {"2147483647.5", NAN},
                 {"2147483648", NAN},           {"-2147483649", NAN},           {"1e300", NAN},
                 {"-1.0e+300", NAN},            {"9e999", NAN}};
    for (const auto& c : cases) {
        if (std::isnan(c.value)) {
            try {
                DecodeField(QString::fromLatin1(c.field), Treatment::Number);
                ADD_FAILURE() << c.field << " decoded";
            } catch (const ZlError& e) {
                EXPECT_EQ(e.number, 6) << c.field;
            }
            EXPECT_THROW(WholeField(QString::fromLatin1(c.field)), ZlError) << c.field;
        } else {
            EXPECT_EQ(DecodeField(QString::fromLatin1(c.field), Treatment::Number).toCDbl(), c.value) << c.field;
            EXPECT_EQ(WholeField(QString::fromLatin1(c.field)), qint32(c.value)) << c.field;
        }
    }
}

// A stored number of any size is written as plain digits that read back as
// the same value (a real stored past a whole column's range, as older
// imports left them, goes out too).
TEST_F(ExchangeFormat, NumbersOfAnySizeWrittenAsDigits)
{
    for (double d : {1e300, -8.88889e24, 9.3e18, -9.3e18, 8.9e15, 4.5e15, -0.125}) {
        const QString text = FieldText(FieldKind::Number, VbValue(d));
        EXPECT_FALSE(text.contains(QLatin1Char('e'))) << text.toStdString();
        EXPECT_EQ(LeadingNumber(text), d) << text.toStdString();
    }
    EXPECT_EQ(FieldText(FieldKind::Number, VbValue(4.5e15)), QStringLiteral("4500000000000000"));
}

TEST_F(ExchangeFormat, DatesWrittenAndRead)
{
    struct Case {
        QDateTime value;
        const char* text;
    };
    const Case cases[] = {
        {kMoment, "2024-05-08 13:00:22"},
        {QDateTime(QDate(2024, 5, 8), QTime(0, 0)), "2024-05-08"},
        {QDateTime(QDate(1899, 12, 30), QTime(13, 0, 22)), "13:00:22"},
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "00:00:00"},
        {QDateTime(QDate(1899, 12, 31), QTime(0, 0)), "1899-12-31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateText(c.value), c.text);
        EXPECT_EQ(ParseDateText(QString("#") + c.text + "#"), c.value) << c.text;
    }
    // Older installations wrote their US forms.
    EXPECT_EQ(ParseDateText("#5/8/2024 1:00:22 PM#"), kMoment);
    EXPECT_EQ(ParseDateText("#1:00:22 PM#"), QDateTime(QDate(1899, 12, 30), QTime(13, 0, 22)));
    EXPECT_FALSE(ParseDateText("#NULL#").isValid());
    EXPECT_TRUE(DecodeField("#NULL#", Treatment::Date).isNull());
}

TEST_F(ExchangeFormat, FileAppearsWholeWithItsMode)
{
    const QString f = file("carriers.csv");
    writeFile(f, "old");
    {
        ExchangeFileWriter w(f);
        w.WriteVersion();
        // Until Close the old file stays and the new lines lie in a hidden
        // file that a "carriers*.csv" pattern does not see.
        EXPECT_EQ(readFile(f), "old");
        EXPECT_TRUE(QFileInfo::exists(path(".carriers.csv.tmp")));
        EXPECT_TRUE(QDir(home()).entryList({"carriers*.csv"}).contains("carriers.csv"));
        EXPECT_EQ(QDir(home()).entryList({"carriers*.csv"}).size(), 1);
        w.Close();
    }
    EXPECT_EQ(readFile(f), "1000\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    {
        // A writer that never closes leaves the old file and no temporary.
        ExchangeFileWriter w(f);
        w.WriteVersion();
        w.WriteNames({"x"});
    }
    EXPECT_EQ(readFile(f), "1000\r\n");
    EXPECT_FALSE(QFileInfo::exists(path(".carriers.csv.tmp")));
}

TEST_F(ExchangeFormat, LargeFilesStreamWithinBounds)
{
    const QString rowsFile = file("rows.csv");
    ExchangePeer::hostile("rows_100000", rowsFile);
    const QList<QStringList> rows = readAll(rowsFile, 2);
    ASSERT_EQ(rows.size(), 100001);
    EXPECT_EQ(rows.last(), (QStringList{"c099999", "999"}));

    // 64 MiB with no closing quote: a read error past 16 MiB, never the whole
    // line in memory.
    const QString longFile = file("long.csv");
    ExchangePeer::hostile("long_line", longFile);
    ExchangeFileReader r(longFile);
    r.ReadFirstLine();
    QStringList fields;
    r.ReadRow(2, fields);  // the header
    try {
        r.ReadRow(2, fields);
        FAIL() << "no error";
    } catch (const ZlError& e) {
        EXPECT_EQ(e.number, 7);
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    EXPECT_LT(ru.ru_maxrss, 200 * 1024);  // KiB
}
