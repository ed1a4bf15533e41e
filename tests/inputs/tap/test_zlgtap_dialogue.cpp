// The real zlgtap on a direct line, called by the TAP caller double on the
// far end of a socat pty pair, on both engines: the login in lower case, a
// bad checksum answered NAK and the resent block completing the page with
// the block acknowledged before it, an ahm range, a recipient without the
// TAP service refused with RS and a notice, a block without its final CR,
// manual mode, EOT, and a megabyte without a terminator, after which the
// program still answers the next caller; a character that loses bit 8 on
// the line and becomes a control character is not stored as one.
#include "inputs/tap/ZlgTapProgram.h"

namespace {

class ZlgTapDialogue : public ZlgTapProgram {};

TEST_P(ZlgTapDialogue, PagesNakRangesAndRefusals)
{
    ASSERT_TRUE(loginAs("pg1")) << log().toStdString();
    // A page in two blocks whose second comes with a bad checksum first.
    caller.Send(block("123\rFirst half ", US));
    EXPECT_TRUE(caller.Expect(answer(ACK), 20000));
    QByteArray bad = block("second\x1aIhalf\r", ETX);
    bad[bad.size() - 2] = bad.at(bad.size() - 2) == '0' ? '1' : '0';
    caller.Send(bad);
    EXPECT_TRUE(caller.Expect(answer(NAK), 20000));
    caller.Send(block("second\x1aIhalf\r", ETX));
    EXPECT_TRUE(caller.Expect(answer(ACK), 20000));
    // An ahm range: the mapped recipient with the id as PIN.
    caller.Send(block("A150\rRange\r", ETX));
    EXPECT_TRUE(caller.Expect(answer(ACK), 20000));
    // No TAP service: refused, though a range covers the id.
    caller.Send(block("off\rNope\r", ETX));
    EXPECT_TRUE(caller.Expect(answer(RS), 20000));
    caller.Send(QByteArray(1, EOT) + CR);
    EXPECT_TRUE(caller.Expect(QByteArray() + ESC + EOT + CR, 20000));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("123||First half second\thalf|5"), QStringLiteral("r1|A150|Range|5")}));
    ASSERT_TRUE(waitFor([&] { return log().contains(QStringLiteral("Tap session finished")); }));
    const QString l = log();
    for (const char* line : {"Data block received with bad checksum", "Message accepted. Recipient: r1-A150",
                             "Message rejected. Recipient: off", "Disconnect requested"})
        EXPECT_TRUE(l.contains(QLatin1String(line))) << line;
    EXPECT_EQ(QDir(dbDir() + QStringLiteral("MailOut")).entryList(QDir::Files).size(), 1);
}

TEST_P(ZlgTapDialogue, BadInputEndsTheCallNotTheProgram)
{
    // Manual mode.
    caller.Send(QByteArray(1, CR));
    ASSERT_TRUE(caller.Expect("ID=", 20000));
    caller.Send(QByteArray("M") + CR);
    EXPECT_TRUE(caller.Expect("Manual Entry Mode Not Supported... Disconnecting", 20000));
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Tap session finished")) == 1; }));
    // A block whose final CR never comes.
    ASSERT_TRUE(loginAs("PG1"));
    caller.Send(block("123\rNo end\r", ETX).chopped(1));
    EXPECT_TRUE(caller.Expect(answer(EOT), 20000));
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Tap session finished")) == 2; }));
    // A megabyte without any terminator.
    ASSERT_TRUE(loginAs("PG1"));
    caller.Send(QByteArray(1 << 20, 'x'));
    EXPECT_TRUE(caller.Expect(answer(EOT), 60000));
    ASSERT_TRUE(waitFor([&] { return log().count(QStringLiteral("Tap session finished")) == 3; }, 60000));
    // Still there for the next caller.
    caller.Discard();
    ASSERT_TRUE(loginAs("PG1")) << log().toStdString();
    caller.Send(block("123\rStill here\r", ETX));
    EXPECT_TRUE(caller.Expect(answer(ACK), 20000));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("123||Still here|5")});
    EXPECT_EQ(proc.state(), QProcess::Running);
}

// A caller that writes 8 bits and sums what a 7-bit line leaves of them:
// the line clears bit 8, and the en dash that comes out as SYN is stored as
// "?", while the escaped tab is still a tab.
TEST_P(ZlgTapDialogue, ACharacterThatLosesBitEightIsNoControlCharacter)
{
    ASSERT_TRUE(loginAs("PG1"));
    QByteArray part = QByteArray(1, STX) + "123\rTemp 5 \xb0" "C \x96 Caf\xe9\x1aIok\r" + ETX;
    QByteArray sevenBits = part;
    for (char& c : sevenBits)
        c = char(static_cast<unsigned char>(c) & 0x7f);
    caller.Send(part + TapCodec::Checksum(sevenBits) + CR);
    EXPECT_TRUE(caller.Expect(answer(ACK), 20000)) << log().toStdString();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("123||Temp 5 0C ? Cafi\tok|5")});
}

ZL_DB_ENGINES(ZlgTapDialogue);

}  // namespace
