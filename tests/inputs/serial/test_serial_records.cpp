// The serial record engine's text rules: records cut out of the work
// buffer by start and end patterns and offsets (what is consumed, what goes
// back for the next turn), fields cut out of a record, the "*" that always
// leaves a pattern's ends while a configured multiple wildcard does not,
// the bound of a work buffer that never yields a record, the port
// definition of a settings text and the 7-bit line's parity stripping; the
// unreadable kept-records files set aside one by one, and one that cannot
// be opened left where it is.
#include "inputs/serial/SerialRecords.h"
#include "shared/log/ZlError.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/process/ProcessContext.h"
#include "shared/serial/modCOMM.h"
#include "shared/text/StripParity.h"
#include "shared/text/mdlZLCommonPattern.h"

#include "support/ModesBindRoot.h"
#include "support/Plantings.h"
#include "support/ZlTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ZLGSerial::CutRecord;

QString cc(const char* text)
{
    QString s = QString::fromLatin1(text);
    s.replace(QLatin1String("<STX>"), QString(QChar(2)));
    s.replace(QLatin1String("<ETX>"), QString(QChar(3)));
    s.replace(QLatin1String("<CR>"), QString(QChar(13)));
    return s;
}

TEST(SerialRecordCut, Table)
{
    const struct {
        const char* start;
        int startOffset;
        const char* end;
        int endOffset;
        const char* work;
        bool cut;
        const char* record;
        const char* back;  // what goes back in front of the receive buffer
    } cases[] = {
        // The seed rules: everything received is one record.
        {"*", 0, "~", 0, "alice desk Server down", true, "alice desk Server down", ""},
        // STX ... ETX, the record after the start match, ending before ETX.
        {"*<STX>", -999, "<ETX>", 0, "xy<STX>HELLO<ETX>zw", true, "HELLO", "zw"},
        // End offset -999: the ETX belongs to the record, and one more
        // character (the end pattern's length) is consumed.
        {"<STX>", -999, "<ETX>", -999, "xy<STX>HELLO<ETX>zw", true, "HELLO<ETX>", "w"},
        // A start without an end waits for more text.
        {"<STX>", -999, "<ETX>", 0, "xy<STX>HEL", false, "", ""},
        // No start at all waits too.
        {"<STX>", -999, "<ETX>", 0, "noise only", false, "", ""},
        // An offset carrying the start past the text waits.
        {"<STX>", 5, "<ETX>", 0, "<STX>ab", false, "", ""},
        // The end is not looked for at the record's first character.
        {"A", 0, "A", 0, "AAbA", true, "A", "bA"},
        // Two records received together: the second goes back whole.
        {"<STX>", -999, "<ETX>", 0, "<STX>one<ETX><STX>two<ETX>", true, "one", "<STX>two<ETX>"},
    };
    for (const auto& c : cases) {
        SerialState s;
        s.dazazuzaz_record_start_pattern = cc(c.start);
        s.dazazuzaz_record_start_offset = c.startOffset;
        s.dazazuzaz_record_end_pattern = cc(c.end);
        s.dazazuzaz_record_end_offset = c.endOffset;
        s.WorkBuffer = cc(c.work);
        QString record;
        SCOPED_TRACE(c.work);
        ASSERT_EQ(CutRecord(s, record), c.cut);
        if (c.cut) {
            EXPECT_EQ(record, cc(c.record));
            EXPECT_EQ(s.ReceiveBuffer, cc(c.back));
            EXPECT_TRUE(s.WorkBuffer.isEmpty());
        } else {
            EXPECT_EQ(s.WorkBuffer, cc(c.work));
            EXPECT_TRUE(s.ReceiveBuffer.isEmpty());
        }
    }
}

TEST(SerialRecordCut, LeftOverTextGoesBeforeWhatCameMeanwhile)
{
    SerialState s;
    s.dazazuzaz_record_start_pattern = cc("<STX>");
    s.dazazuzaz_record_start_offset = -999;
    s.dazazuzaz_record_end_pattern = cc("<ETX>");
    s.WorkBuffer = cc("<STX>one<ETX><STX>tw");
    s.ReceiveBuffer = QStringLiteral("o");
    QString record;
    ASSERT_TRUE(CutRecord(s, record));
    EXPECT_EQ(record, QStringLiteral("one"));
    EXPECT_EQ(s.ReceiveBuffer, cc("<STX>two"));
}

TEST(SerialFields, CutAndFixedFields)
{
    SerialState s;
    s.dazazuzaz_multiple_wildcard = QStringLiteral("#");
    const QString record = cc("TO: alice <CR>FROM:desk<CR>MSG:Server down ");
    const struct {
        bool fixed;
        const char* name;
        const char* start;
        int startOffset;
        const char* end;
        int endOffset;
        const char* value;
    } cases[] = {
        {false, "", "T?:", -999, "<CR>", 0, "alice"},          // single wildcard, blanks trimmed
        {false, "", "F#:", -999, "<CR>", 0, "desk"},           // the configured multiple wildcard inside
        {false, "", "*MSG:*", -999, "~", 0, "Server down"},    // "*" leaves both ends; to the end
        {false, "", "#MSG:", -999, "~", 0, "Server down"},     // "#" stays: the match runs from the text's start
        {false, "", "XYZ", 0, "~", 0, ""},                     // no start: empty
        {false, "", "T?:", -999, "<CR>", -999, "alice <CR>"},  // the end match included; only blanks are trimmed
        {true, "  fixed one ", "", 0, "", 0, "fixed one"},     // a fixed text, blanks trimmed
    };
    for (const auto& c : cases) {
        mdlZLCommon::FieldRule rule;
        rule.is_static = c.fixed;
        rule.name = QLatin1String(c.name);
        rule.start_pattern = cc(c.start);
        rule.start_offset = c.startOffset;
        rule.end_pattern = cc(c.end);
        rule.end_offset = c.endOffset;
        EXPECT_EQ(mdlZLCommon::ExtractField(rule, record, s.symbols()), cc(c.value)) << c.start;
    }
}

TEST(SerialPatterns, StarAlwaysTrimmedConfiguredWildcardNot)
{
    SerialState s;
    s.dazazuzaz_multiple_wildcard = QStringLiteral("#");
    const mdlZLCommon::PatternSymbols sym = s.symbols();
    QString star = QStringLiteral("**ab*");
    mdlZLCommon::TrimWildcards(star, sym.trim);
    EXPECT_EQ(star, QStringLiteral("ab"));
    QString hash = QStringLiteral("#b");
    QString match;
    // "#" at the start covers at least one character from the text's start.
    EXPECT_EQ(mdlZLCommon::FindPattern(hash, QStringLiteral("aab"), match, sym), 1);
    EXPECT_EQ(match, QStringLiteral("aab"));
    EXPECT_EQ(hash, QStringLiteral("#b"));
    EXPECT_EQ(mdlZLCommon::FindPattern(hash, QStringLiteral("b"), match, sym), 0);
}

TEST(SerialRecordCut, WorkBufferBound)
{
    SerialState s;
    s.WorkBuffer = QString(ZLGSerial::SerialRecords::WorkBufferLimit + 10, QLatin1Char('x')) + QStringLiteral("tail");
    ZLGSerial::BoundWorkBuffer(s);
    EXPECT_EQ(s.WorkBuffer.size(), ZLGSerial::SerialRecords::WorkBufferLimit);
    EXPECT_TRUE(s.WorkBuffer.endsWith(QStringLiteral("xtail")));
    const QString small = QStringLiteral("abc");
    s.WorkBuffer = small;
    ZLGSerial::BoundWorkBuffer(s);
    EXPECT_EQ(s.WorkBuffer, small);
}

TEST(SerialPort, DefinitionsAndParity)
{
    const struct {
        const char* settings;
        const char* definition;
    } cases[] = {
        {"9600,n,8,1", "baud=9600 parity=n data=8 stop=1"},
        {"9600", "baud=9600"},
        {"1200,e,7", "baud=1200 parity=e data=7"},
        {"9600,n,8,1,x", "baud=9600 parity=n data=8 stop=1,x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(modCOMM::PortDefinition(QLatin1String(c.settings)), QLatin1String(c.definition)) << c.settings;
    // Bit 8 is parity on a 7-bit line: 0xC1 arrives as "A".
    EXPECT_EQ(StripParity(QString(QChar(0xC1)) + QStringLiteral("BC")), QStringLiteral("ABC"));
}

}  // namespace

// A kept-records file the program cannot read is set aside for a person to
// look at; a second one, at a later start, goes beside the first under a
// name of its own, and neither is replaced.
class SerialKeptFile : public ZlTest {};

TEST_F(SerialKeptFile, EveryUnreadableFileIsKeptUnderANameOfItsOwn)
{
    ctx().DB_Dir = path(QStringLiteral("Database/"));
    ASSERT_TRUE(QDir().mkpath(ctx().DB_Dir));
    const QString file = ZLGSerial::SerialRecords::KeptRecordsFile();
    const QByteArray damaged[] = {"not the program's own", QByteArray("ZLS1\0\0\0\x07cut", 11), "third"};
    for (const QByteArray& bytes : damaged) {
        writeFile(file, bytes);
        SerialState state;
        SerialPort port(state);
        ZLGSerial::SerialRecords records(state, port);
        records.KeepUnqueued();  // the closing reads what it keeps first
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_EQ(readFile(file + QStringLiteral(".bad")), damaged[0]);
    EXPECT_EQ(readFile(file + QStringLiteral(".bad.1")), damaged[1]);
    EXPECT_EQ(readFile(file + QStringLiteral(".bad.2")), damaged[2]);
}

// At the last ".bad" name the unreadable file cannot be set aside: it stays
// where it is with its line, and the closing (run twice, as a Stop event let
// through by its own waits runs it) neither removes it nor saves over it;
// the record it could not keep goes to the log whole.
TEST_F(SerialKeptFile, AFileThatCannotBeSetAsideStaysWhereItIsAndNothingIsWrittenOverIt)
{
    ctx().DB_Dir = path(QStringLiteral("Database/"));
    ctx().log_level = 3;
    ctx().log_to_disk = true;
    mdlZLErrorLogging::OwnLogQueue().clear();
    const QString file = ZLGSerial::SerialRecords::KeptRecordsFile();
    writeFile(file + QStringLiteral(".bad"), "set aside before");
    for (int n = 1; n < 10000; ++n)
        writeFile(file + QStringLiteral(".bad.") + QString::number(n), "set aside before");
    const QByteArray damaged = "not the program's own";
    writeFile(file, damaged);

    SerialState state;
    SerialPort port(state);
    ZLGSerial::SerialRecords records(state, port);
    state.InHand = QStringLiteral("the record in hand");
    for (int closing = 0; closing < 2; ++closing) {
        try {
            records.KeepUnqueued();
        } catch (const ZlError& e) {
            ADD_FAILURE() << e.number << " " << e.description.toStdString();
        }
    }

    EXPECT_EQ(readFile(file), damaged);
    EXPECT_EQ(readFile(file + QStringLiteral(".bad.9999")), "set aside before");
    const QString said = mdlZLErrorLogging::OwnLogQueue().join(QLatin1Char('\n'));
    EXPECT_EQ(said.count(QStringLiteral("Kept records file not readable, left where it is: ") + file), 1) << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("Record not kept (the kept records file stands in the way): the record in hand")), 1)
        << said.toStdString();
}

// A kept file present but not to be opened (its mode binds the service, or a
// folder stands at its name) stays where it is with its line; the closing,
// run twice, neither removes it nor saves over it, so the records it holds
// are there for the next start once a person mends it, and the record the
// closing could not keep goes to the log whole.
TEST_F(SerialKeptFile, AFileThatCannotBeOpenedStaysWhereItIsWithItsRecords)
{
    ctx().DB_Dir = path(QStringLiteral("Database/"));
    ctx().log_level = 3;
    ctx().log_to_disk = true;
    ASSERT_TRUE(QDir().mkpath(ctx().DB_Dir));
    const QString file = ZLGSerial::SerialRecords::KeptRecordsFile();
    const QByteArray native = QFile::encodeName(file);
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<bool()> stays;
        QString line;
    } cases[] = {
        {"its mode lets nobody read it",
         [&] {
             // Two records kept by an earlier closing.
             SerialState state;
             SerialPort port(state);
             ZLGSerial::SerialRecords earlier(state, port);
             state.Kept = QStringList{QStringLiteral("first kept"), QStringLiteral("second kept")};
             earlier.KeepUnqueued();
             ::chmod(native.constData(), 0);
         },
         [&] {
             ::chmod(native.constData(), 0600);
             SerialState state;
             SerialPort port(state);
             ZLGSerial::SerialRecords next(state, port);
             next.KeepUnqueued();
             return state.Kept == QStringList{QStringLiteral("first kept"), QStringLiteral("second kept")};
         },
         QStringLiteral("Kept records file not readable, left where it is: ") + file},
        // No file of the service's own: passed over by the rule, with its line.
        {"a folder at its name", [&] { ASSERT_TRUE(QDir().mkpath(file)); },
         [&] { return QFileInfo(file).isDir() && QDir().rmdir(file); },
         QStringLiteral("File is no regular file - passed over: ") + file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        mdlZLErrorLogging::OwnLogQueue().clear();
        {
            const ModesBindRoot modes;
            ASSERT_TRUE(modes.set());
            SerialState state;
            SerialPort port(state);
            ZLGSerial::SerialRecords records(state, port);
            state.InHand = QStringLiteral("the record in hand");
            for (int closing = 0; closing < 2; ++closing) {
                try {
                    records.KeepUnqueued();
                } catch (const ZlError& e) {
                    ADD_FAILURE() << e.number << " " << e.description.toStdString();
                }
            }
        }
        const QString said = mdlZLErrorLogging::OwnLogQueue().join(QLatin1Char('\n'));
        EXPECT_EQ(said.count(c.line), 1) << said.toStdString();
        EXPECT_EQ(said.count(QStringLiteral("Record not kept (the kept records file stands in the way): the record in hand")),
                  1)
            << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".bad")));
        EXPECT_TRUE(c.stays());
        QFile::remove(file);
    }
}

// The kept records are believed as pages with the senders they name: what
// another account could have left at the name (each planting of the table,
// a FIFO among them, which must not hold the start) is never queued, stays
// where it is with its line, and nothing is saved over it; the closing's
// record goes to the log. The sound file is queued.
TEST_F(SerialKeptFile, PlantedRecordsAreNeverQueued)
{
    ctx().DB_Dir = path(QStringLiteral("Database/"));
    ctx().log_level = 3;
    ctx().log_to_disk = true;
    ASSERT_TRUE(FixtureModes::Folder(ctx().DB_Dir));
    const QString file = ZLGSerial::SerialRecords::KeptRecordsFile();
    const QStringList planted{QStringLiteral("planted record")};
    {
        SerialState state;
        SerialPort port(state);
        ZLGSerial::SerialRecords earlier(state, port);
        state.Kept = planted;
        earlier.KeepUnqueued();
    }
    const QByteArray words = readFile(file);
    ASSERT_FALSE(words.isEmpty());
    for (const Plantings::Planting& p : Plantings::All()) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(Plantings::Remove(file));
        ASSERT_TRUE(p.plant(file, words));
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &before), 0);
        mdlZLErrorLogging::OwnLogQueue().clear();
        SerialState state;
        SerialPort port(state);
        ZLGSerial::SerialRecords next(state, port);
        state.InHand = QStringLiteral("the record in hand");
        next.KeepUnqueued();
        EXPECT_TRUE(state.Kept.isEmpty()) << state.Kept.join(QLatin1Char(',')).toStdString();
        const QString said = mdlZLErrorLogging::OwnLogQueue().join(QLatin1Char('\n'));
        EXPECT_EQ(said.count(Plantings::Line(p, file)), 1) << said.toStdString();
        EXPECT_EQ(said.count(QStringLiteral("Record not kept (the kept records file stands in the way): the record in hand")), 1)
            << said.toStdString();
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "left where it is";
    }
    ASSERT_TRUE(Plantings::Remove(file));
    writeFile(file, words);
    SerialState state;
    SerialPort port(state);
    ZLGSerial::SerialRecords next(state, port);
    next.KeepUnqueued();
    EXPECT_EQ(state.Kept, planted);
}
