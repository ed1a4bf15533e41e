// The UCP operation 01 frame against known vectors (length, checksum,
// reference wrap, hex form of control and non-Windows-1252 characters), the
// destination check, and the answer reading: every error code, the forms that
// are unusable, kannel's decode_emimsg taking every frame we build (and
// refusing a wrong checksum), and the block-wise search that passes over noise, other
// references and late answers to an earlier frame.
#include <gtest/gtest.h>

#include "connector/ucp/UcpFrame.h"

#include <QProcess>
#include <QStandardPaths>

using namespace UcpFrame;

namespace {

QByteArray framed(const QByteArray& body) { return Stx + body + Etx; }

TEST(UcpFrameTest, FramesMatchTheVectors)
{
    struct Row {
        const char* packet;
        const char* destination;
        const char* frm;
        const char* password;
        quint32 counterBefore;
        const char* body;
    };
    const QList<Row> rows = {
        {"abc", "123", "x4y5", "", 0, "01/00033/O/01/123/45//3/616263/18"},
        {"1of2:Hello", "5551234", "Ann 1-2/3", "secret", 1,
         "02/00058/O/01/5551234/123/secret/3/316F66323A48656C6C6F/D8"},
        {"\r\n\t", "42", "", "", 99, "00/00030/O/01/42///3/0D0A09/91"},
        {"Pump 3 pressure low", "0612345678", "desk 42", "s3cret", 0,
         "01/00078/O/01/0612345678/42/s3cret/3/50756D702033207072657373757265206C6F77/9E"},
        {"3of3:jumps over", "0612345678", "desk 42", "s3cret", 0,
         "01/00070/O/01/0612345678/42/s3cret/3/336F66333A6A756D7073206F766572/1B"},
    };
    for (const Row& r : rows) {
        quint32 counter = r.counterBefore;
        EXPECT_EQ(BuildFrame(QString::fromUtf8(r.packet), QString::fromUtf8(r.destination), QString::fromUtf8(r.frm),
                             QString::fromUtf8(r.password), counter),
                  framed(r.body))
            << r.body;
        EXPECT_EQ(counter, r.counterBefore + 1);
    }
}

// kannel's own decoder: its report of one packet (given without STX/ETX).
QString decodeEmi(const QByteArray& body)
{
    QProcess decoder;
    decoder.setProcessChannelMode(QProcess::MergedChannels);
    decoder.start(QStringLiteral("decode_emimsg"), {QString::fromLatin1(body)});
    EXPECT_TRUE(decoder.waitForFinished(60000));
    return QString::fromLatin1(decoder.readAll());
}

TEST(UcpFrameTest, KannelDecodesTheFrames)
{
    if (QStandardPaths::findExecutable(QStringLiteral("decode_emimsg")).isEmpty())
        GTEST_SKIP() << "decode_emimsg (package kannel) is not installed";
    struct Row {
        const char* packet;
        const char* destination;
        const char* frm;
        const char* password;
    };
    const QList<Row> rows = {
        {"abc", "123", "x4y5", ""},
        {"1of2:Hello", "+4915112345678", "Ann 1-2/3", "secret"},
        {"Tab\there\r\n", "42", "", ""},
        {"Pump 3 pressure low", "0612345678", "desk 42", "s3cret"},
    };
    quint32 counter = 98;
    for (const Row& r : rows) {
        const QByteArray frame = BuildFrame(QString::fromUtf8(r.packet), QString::fromUtf8(r.destination),
                                            QString::fromUtf8(r.frm), QString::fromUtf8(r.password), counter);
        const QString report = decodeEmi(frame.mid(1, frame.size() - 2));
        EXPECT_FALSE(report.contains("Invalid EMI packet")) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("E01_ADC  \t") + QString::fromUtf8(r.destination)))
            << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("E01_AMSG \t")
                                    + QString::fromLatin1(QByteArray(r.packet).toHex().toUpper())))
            << report.toStdString();
    }
    // The decoder checks the checksum: a frame one off is refused.
    EXPECT_TRUE(decodeEmi("01/00033/O/01/123/45//3/616263/19").contains("Invalid EMI packet"));
}

TEST(UcpFrameTest, ReferenceWrapsAndCharactersOutsideTheCodePage)
{
    EXPECT_EQ(Reference(1), "01");
    EXPECT_EQ(Reference(100), "00");
    EXPECT_EQ(Reference(101), "01");
    EXPECT_EQ(Reference(4294967295u), "95");

    // The euro sign is 0x80 in Windows-1252; a Cyrillic letter has no code.
    quint32 counter = 0;
    const QByteArray frame = BuildFrame(QString::fromUtf8("€Ж"), "1", "", "", counter);
    const QByteArray body = frame.mid(1, frame.size() - 2);
    EXPECT_TRUE(body.contains("/3/803F/")) << body.toStdString();
    EXPECT_EQ(body.left(9), "01/00027/");
    EXPECT_EQ(body.right(2), Checksum(body.left(body.size() - 2)));
}

TEST(UcpFrameTest, DestinationCheck)
{
    struct Row {
        const char* given;
        const char* cleaned;  // nullptr: refused
    };
    const QList<Row> rows = {
        {"0612345678", "0612345678"},     {"+31 6-1234 5678", "+31612345678"},
        {"12345678901234567890", "12345678901234567890"},
        {"123456789012345678901", nullptr}, {"", nullptr},     {" - ", nullptr},
        {"123/456", nullptr},             {"12\r34", nullptr}, {"12+34", nullptr},
        {"++12", nullptr},                {"12a", nullptr},
        {"4\n", nullptr},                 {"+31612345678\n", nullptr},
    };
    for (const Row& r : rows) {
        const std::optional<QString> got = CleanDestination(QString::fromUtf8(r.given));
        if (r.cleaned)
            EXPECT_EQ(got.value_or("<refused>"), QString::fromUtf8(r.cleaned)) << r.given;
        else
            EXPECT_FALSE(got.has_value()) << r.given;
    }
}

TEST(UcpFrameTest, AnswersAndTheirResults)
{
    struct Row {
        const char* body;
        Result result;
        int code;
        const char* reason;
        bool mismatch;
    };
    const QList<Row> rows = {
        {"06/00043/R/01/A/01234567890:090196103258/4E", Result::Accepted, 0, "", false},
        {"06/00022/R/01/N/01//05", Result::ChecksumRefusal, 1, "Checksum Error", false},
        {"06/00022/R/01/N/02//06", Result::Refusal, 2, "Syntax Error", false},
        {"06/00022/R/01/N/03//07", Result::Refusal, 3, "Operation not supported by system", false},
        {"06/00022/R/01/N/04//08", Result::Refusal, 4, "Operation not allowed", false},
        {"06/00022/R/01/N/05//09", Result::Refusal, 5, "Call barring active", false},
        {"06/00022/R/01/N/06//0A", Result::RecipientRefusal, 6, "Recipient address invalid", false},
        {"06/00022/R/01/N/07//0B", Result::AuthenticationRefusal, 7, "Authentication failure", false},
        {"06/00022/R/01/N/08//0C", Result::AuthenticationRefusal, 8,
         "Legitimisation code for all calls, failure", false},
        {"06/00022/R/01/N/24//0A", Result::Unusable, 24, "", false},
        {"06/00022/R/01/N/xy//00", Result::Unusable, 0, "", true},
        {"06/00022/R/01/N/ 7//00", Result::AuthenticationRefusal, 7, "Authentication failure", true},
        {"06/00020/R/01/a//00", Result::Unusable, 0, "Unknown response from terminal", true},
        {"06/00020/R/01/N", Result::Unusable, 0, "", true},
        // A wrong checksum is noted and the answer read all the same.
        {"06/00043/R/01/A/01234567890:090196103258/4F", Result::Accepted, 0, "", true},
    };
    for (const Row& r : rows) {
        const std::optional<Answer> got = FindAnswer(framed(r.body), "06");
        ASSERT_TRUE(got.has_value()) << r.body;
        EXPECT_EQ(got->result, r.result) << r.body;
        EXPECT_EQ(got->errorCode, r.code) << r.body;
        EXPECT_EQ(got->reason, QString::fromUtf8(r.reason)) << r.body;
        EXPECT_EQ(got->checksumMismatch, r.mismatch) << r.body;
    }
    const std::optional<Answer> vector = FindAnswer(framed("12/00022/R/01/N/02//03"), "12");
    ASSERT_TRUE(vector.has_value());
    EXPECT_EQ(vector->result, Result::Refusal);
    EXPECT_FALSE(vector->checksumMismatch);
}

TEST(UcpFrameTest, BlocksAreReadFromTheirOwnStart)
{
    const QByteArray accepted = framed("02/00043/R/01/A/01234567890:090196103258/4A");
    const QByteArray lateRefusal = framed("01/00022/R/01/N/06//05");
    const QByteArray operation = framed("02/00033/O/01/123/45//3/616263/19");

    // Noise (with a stray STX of its own), a late answer to frame 01 and an
    // operation carrying our reference come before the real answer.
    const QByteArray line = "ATDT\r\nCONNECT 9600\r\n" + QByteArray(1, Stx) + "garbage" + lateRefusal + operation
                            + "\r\n" + accepted;
    const std::optional<Answer> got = FindAnswer(line, "02");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->result, Result::Accepted);

    // Until our answer is whole there is none; the late one is never taken.
    EXPECT_FALSE(FindAnswer(lateRefusal, "02").has_value());
    EXPECT_FALSE(FindAnswer(lateRefusal + accepted.left(accepted.size() - 1), "02").has_value());
    EXPECT_FALSE(FindAnswer("", "02").has_value());

    EXPECT_EQ(WithoutAnswer("").result, Result::NoAnswer);
    EXPECT_EQ(WithoutAnswer("").reason, "No response from terminal");
    EXPECT_EQ(WithoutAnswer(QByteArray(1, Stx) + "06/000").result, Result::NoAnswer);
    EXPECT_EQ(WithoutAnswer(lateRefusal).result, Result::Unusable);
    EXPECT_EQ(WithoutAnswer(lateRefusal).reason, "Unknown response from terminal");
}

}  // namespace
