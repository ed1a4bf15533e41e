// The byte forms of a TAP page: checksums and blocks with known vectors, the
// escape, the recipient's cut in both senders' orders with the SUB kept with
// its character, the packet division (carrier sizes 0 and up to 17, break
// text, numbering) and the cut into blocks.
#include "connector/TapFakes.h"

#include "connector/tap/TapBlocks.h"
#include "connector/tap/TapMessage.h"
#include "shared/db/TemplateSettings.h"

using namespace TapBlocks;

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

TEST(TapBlocksTest, BlocksAndChecksums)
{
    struct Row {
        const char* id;
        const char* text;
        bool first, last;
        const char* bytes;
    };
    const QList<Row> rows = {
        {"123", "ABC", true, true, "02 31 32 33 0d 41 42 43 0d 03 31 37 3b 0d"},
        {"123", "ABC", true, false, "02 31 32 33 0d 41 42 43 1f 31 38 3a 0d"},
        {"123", "XYZ", false, true, "02 58 59 5a 0d 03 31 31 3d 0d"},
        {"1234567", "Server down", true, true,
         "02 31 32 33 34 35 36 37 0d 53 65 72 76 65 72 20 64 6f 77 6e 0d 03 35 3d 3a 0d"},
        {"1234567", "Disk full", true, true, "02 31 32 33 34 35 36 37 0d 44 69 73 6b 20 66 75 6c 6c 0d 03 34 3e 39 0d"},
        {"", "", true, true, "02 0d 0d 03 30 31 3f 0d"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(BuildBlock(r.id, r.text, r.first, r.last).toHex(' '), hex(r.bytes).toHex(' ')) << r.text;

    // Only the lowest 12 bits of the sum count: 40 x 0xFF = 10200 = 0x27D8.
    EXPECT_EQ(Checksum(QByteArray(40, char(0xff))), QByteArray("7=8"));
    EXPECT_EQ(Checksum(QByteArray(16, char(0xff))), QByteArray("??0"));  // 4080 = 0xFF0
}

TEST(TapBlocksTest, Login)
{
    // The login line the terminal sees for the password " secret ".
    const QByteArray login = QByteArray(1, ESC) + "PG1" + QByteArray(" secret ").trimmed() + CR;
    EXPECT_EQ(login, hex("1b 50 47 31 73 65 63 72 65 74 0d"));
}

TEST(TapBlocksTest, EscapeAndRecipientCut)
{
    EXPECT_EQ(Escape(QByteArray("\x00\x09\x0a\x0d\x14\x15\x1a\x1b\x1f\x7f", 10)),
              QByteArray("\x1a@\x1aI\x1aJ\x1aM\x1aT\x15\x1a\x1b\x1f\x7f", 15));

    struct Row {
        QByteArray text;
        qint64 maxchars;
        bool network;
        QByteArray expected;
    };
    const QList<Row> rows = {
        {"A\nBC", 5, false, "A\x1aJBC"},
        {"A\nBC", 5, true, "A\x1aJBC"},
        {"A\nBC", 3, false, "A\x1aJB"},
        {"A\nBC", 3, true, "A\x1aJ"},
        // A network cut that would end on the SUB keeps the pair together.
        {"A\nBC", 2, true, "A"},
        {"AB\r", 3, true, "AB"},
        {"A\nBC", 0, false, ""},
        {"ABC", 160, true, "ABC"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FitToRecipient(r.text, r.maxchars, r.network), r.expected)
            << r.text.toStdString() << " " << r.maxchars << (r.network ? " tip" : " tap");
}

using TapPacketsTest = TapLineTest;

TEST_F(TapPacketsTest, DivisionByCarrierSizeAndBreakText)
{
    struct Row {
        QByteArray text;
        qint64 maxchars;
        QByteArray breakText;
        QList<QByteArray> packets;
    };
    const QByteArray t20(20, 'x');
    const QByteArray t21(21, 'x');
    const QList<Row> rows = {
        {t20, 20, "", {t20}},
        {t21, 20, "", {"1of2:" + QByteArray(13, 'x'), "2of2:" + QByteArray(8, 'x')}},
        {"aaaa bbbb cccc dddd e", 20, "", {"1of2:aaaa bbbb ", "2of2:cccc dddd e"}},
        {"a|b|", 20, "|", {"1of2:a", "2of2:b"}},
        {"|a", 20, "|", {"1of2:", "2of2:a"}},
        {"a b", 20, "|", {"a b"}},
        // No carrier size: one packet, however long.
        {QByteArray(600, 'y'), 0, "", {QByteArray(600, 'y')}},
        // Sizes at or below the number room still divide, a little at a time.
        {"abcdef", 5, "", {"1of6:a", "2of6:b", "3of6:c", "4of6:d", "5of6:e", "6of6:f"}},
        {"abcdefghijklmnopqrstuvwxyz", 17, "", {"1of3:abcdefghij", "2of3:klmnopqrst", "3of3:uvwxyz"}},
        // A length cut that would end on a SUB leaves it to the next packet.
        {QByteArray(12, 'x') + "\x1aJ" + QByteArray(7, 'z'), 20, "",
         {"1of2:" + QByteArray(12, 'x'), "2of2:\x1aJ" + QByteArray(7, 'z')}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DividePackets(r.text, r.maxchars, r.breakText), r.packets) << r.text.toStdString();
    const QStringList lines = logLines();
    EXPECT_EQ(lines.count("Message contained in single packet"), 3);
    EXPECT_TRUE(lines.contains("Message broken into 6 packets"));
}

TEST_F(TapPacketsTest, CutIntoBlocks)
{
    QList<QByteArray> blocks = CutBlocks(QByteArray(500, 'p'), 8);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].size(), 240);
    EXPECT_EQ(blocks[1].size(), 240);
    EXPECT_EQ(blocks[2].size(), 20);

    blocks = CutBlocks(QByteArray(239, 'p') + "\x1aM" + "q", 8);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0], QByteArray(239, 'p'));
    EXPECT_EQ(blocks[1], "\x1aMq");

    EXPECT_EQ(CutBlocks(QByteArray(), 7), QList<QByteArray>{QByteArray()});
    EXPECT_EQ(CutBlocks("abc", 300).size(), 3);  // room never below one byte
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("Message broken into 3 blocks"));
    EXPECT_TRUE(lines.contains("Message contained in single block"));
}

TEST_F(TapPacketsTest, PreparedForTheLine)
{
    // The line is 7-bit: the upper half of Windows-1252 goes as its
    // look-alikes, text outside the code page as "?", one byte a character.
    TapPages p = PreparePages(QStringLiteral("A\n\u20ac\u4e00 x"), 5, 240, QString(), true);
    EXPECT_EQ(p.Prepared, QByteArray("A\x1aJE?"));
    EXPECT_EQ(p.PacketList, QList<QByteArray>{p.Prepared});
    p = PreparePages(QStringLiteral("A\n\u20ac\u4e00 x"), 5, 240, QString(), false);
    EXPECT_EQ(p.Prepared, QByteArray("A\x1aJE? "));
    p = PreparePages(QStringLiteral("Temp 5 \u00b0C \u2013 Caf\u00e9"), 160, 240, QString(), false);
    EXPECT_EQ(p.Prepared, QByteArray("Temp 5 oC - Cafe"));
    // The break text folds as the text does, so it still divides it.
    p = PreparePages(QStringLiteral("one\u00a7two"), 160, 240, QStringLiteral("\u00a7"), false);
    EXPECT_EQ(p.PacketList, QList<QByteArray>({"1of2:one", "2of2:two"}));
    EXPECT_EQ(p.Prepared, QByteArray("oneStwo"));
}

TEST_F(TapPacketsTest, BreakTextOutsideAsciiCutsWhereItIsWritten)
{
    // The break text is looked for before the fold: its look-alike letters
    // in the words ("S" for "§", a blank for "¤", "?" for "→") cut nothing.
    struct Row {
        const char* text;
        const char* breakText;
        QList<QByteArray> packets;
    };
    const Row rows[] = {
        {"Server Status\u00a7Pump 2 off", "\u00a7", {"1of2:Server Status", "2of2:Pump 2 off"}},
        {"Server Status, all well", "\u00a7", {"Server Status, all well"}},
        {"Pump 2 off\u00a4Valve 3 open", "\u00a4", {"1of2:Pump 2 off", "2of2:Valve 3 open"}},
        {"Pump 2 off", "\u00a4", {"Pump 2 off"}},
        {"up-link\u2014down-link", "\u2014", {"1of2:up-link", "2of2:down-link"}},
        {"a?b\u2192c", "\u2192", {"1of2:a?b", "2of2:c"}},
        {"a?b", "\u2192", {"a?b"}},
        {"Caf\u00e9\u00a7Cr\u00e8me", "\u00a7", {"1of2:Cafe", "2of2:Creme"}},
        {"x\U0001F514y\U0001F514", "\U0001F514", {"1of2:x", "2of2:y"}},
    };
    for (const Row& r : rows) {
        const QString text = QString::fromUtf8(r.text);
        SCOPED_TRACE(r.text);
        for (const bool network : {false, true}) {
            const TapPages p = PreparePages(text, 160, 240, QString::fromUtf8(r.breakText), network);
            EXPECT_EQ(p.PacketList, r.packets);
            // The notices still see the whole text as the line carries it.
            EXPECT_EQ(p.Prepared, LineBytes(text));
        }
    }
    // The recipient's cut still counts line bytes and comes first: the
    // break text past it divides nothing.
    TapPages p = PreparePages(QStringLiteral("Caf\u00e9 \u00a7ok"), 5, 240, QStringLiteral("\u00a7"), false);
    EXPECT_EQ(p.Prepared, QByteArray("Cafe "));
    EXPECT_EQ(p.PacketList, QList<QByteArray>{"Cafe "});
    p = PreparePages(QStringLiteral("A\nB\u00a7C"), 6, 240, QStringLiteral("\u00a7"), true);
    EXPECT_EQ(p.PacketList, QList<QByteArray>({"1of2:A\x1aJB", "2of2:C"}));
    p = PreparePages(QStringLiteral("AB\nC\u00a7D"), 3, 240, QStringLiteral("\u00a7"), true);
    EXPECT_EQ(p.Prepared, QByteArray("AB"));  // no SUB left without its letter
}

TEST(TapMessageTest, PinOrdinixUniqueAndPagerId)
{
    EXPECT_EQ(TapMessage::MessagePin(true, "1234567", "999", 0), "999");
    EXPECT_EQ(TapMessage::MessagePin(false, "", "999", 0), "999");
    EXPECT_EQ(TapMessage::MessagePin(false, "1234567", "999", 4), "4567");
    EXPECT_EQ(TapMessage::MessagePin(false, "123", "", 4), "123");
    EXPECT_EQ(TapMessage::OrdinixNumber("%Subject%", "#%ordinix% %Message%", 41), 42);
    EXPECT_EQ(TapMessage::OrdinixNumber("", "%ORDINIX%", 32000), 1);
    EXPECT_EQ(TapMessage::OrdinixNumber("%Subject%", "%Message%", 41), 0);
    EXPECT_TRUE(TapMessage::UsesUnique("", "%LongUnique%"));
    EXPECT_FALSE(TapMessage::UsesUnique("%Subject%", "%Message%"));
    TemplateSettings t;
    t.RecipientId = "1234567";
    EXPECT_EQ(TapMessage::PagerId(t), "1234567");
    t.EnvelopeTo.Set = true;
    t.EnvelopeTo.Value = "42";
    EXPECT_EQ(TapMessage::PagerId(t), "42");
}

}  // namespace
