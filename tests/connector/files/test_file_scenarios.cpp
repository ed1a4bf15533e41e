// The file road with the real programs, on both engines: rows queued for
// recipients of two file carriers are routed by zlsched and delivered by
// zlconnector1's SendFile: a text as a delivery file with its batch run on
// it, a message file copied from the drop folder (and moved to good), and
// /etc/passwd refused.
#include "connector/DeliveryRoad.h"
#include "support/FixtureModes.h"

#include <QRegularExpression>

namespace {

class FileRoad : public DeliveryRoad {};
ZL_DB_ENGINES(FileRoad);

TEST_P(FileRoad, TextCopyAndRefusedMessageFile)
{
    const QString drop = path("drop out/"), copies = path("copies/");
    FixtureModes::Folder(drop);
    FixtureModes::Folder(copies);
    writeFile(drop + "pstproc.bat", "printf '%s\\n' \"$#\" \"$1\" >> \"$(dirname \"$0\")/../batch.txt\"\n");
    writeFile(path("ascii/process/m.txt"), "copied bytes");
    db->Execute("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\", \"modem_settings\", \"phone_number\", \"retries\", "
                "\"message_limit\", \"max_pin_length\", \"maxchars\") VALUES "
                "('files1', 'fil', '.txt', ?, 0, 0, 0, 0), ('files2', 'fil', '.dat', ?, 0, 0, 0, 0)",
                -1, {drop, copies});
    db->Execute("INSERT INTO \"templates\" (\"type\", \"name\", \"settings\", \"subject\", \"body\") VALUES "
                "(30, 'files2', 'SendMessageFile = True', '', '')");
    db->Execute("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"priority\") VALUES "
                "('alice', 'Alice A', 'files1', 5), ('carol', 'Carol C', 'files2', 5), ('dave', 'Dave D', 'files2', 5)");
    startRoad();
    const int text = queue("alice", "bob", "Gr\u00fc\u00dfe 5\u20ac");
    const int copy = queue("carol", "bob", path("ascii/process/m.txt"));
    const int refused = queue("dave", "bob", "/etc/passwd");
    for (int id : {text, copy, refused})
        ASSERT_TRUE(waitFor([&] { return msgFlag(id, "sent"); }, 30000))
            << id << log("ZLSched.log").toStdString() << log("ZLConnector1.log").toStdString();

    EXPECT_FALSE(msgFlag(text, "error"));
    EXPECT_EQ(msg(text, "dialer"), "1");
    const QStringList delivered = QDir(drop).entryList({"ZLConnector1*"}, QDir::Files);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_TRUE(QRegularExpression("^ZLConnector1\\d{14}\\d+\\.txt$").match(delivered[0]).hasMatch());
    EXPECT_EQ(readFile(drop + delivered[0]), QByteArray("Gr\xfc\xdf" "e 5\x80"));
    EXPECT_TRUE(QDir(drop).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")).isEmpty());
    EXPECT_EQ(QString::fromUtf8(readFile(path("batch.txt"))), "1\n" + drop + delivered[0] + "\n");

    EXPECT_FALSE(msgFlag(copy, "error"));
    const QStringList copied = QDir(copies).entryList({"*.dat"}, QDir::Files);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(readFile(copies + copied[0]), "copied bytes");
    EXPECT_TRUE(QFile::exists(path("ascii/good/m.txt")));
    EXPECT_FALSE(QFile::exists(path("ascii/process/m.txt")));

    EXPECT_TRUE(msgFlag(refused, "error"));
    // The log timer appends the lines within a second or so.
    const QStringList lines = {QString("Start delivery to carrier: files1"), QString("Deliver using File protocol"),
                               "Post-processing file: " + drop + delivered[0],
                               QString("Message file outside the allowed folders: /etc/passwd")};
    const auto all = [&] {
        const QString own = log("ZLConnector1.log");
        for (const QString& l : lines)
            if (!own.contains(l))
                return false;
        return true;
    };
    EXPECT_TRUE(waitFor(all, 10000)) << log("ZLConnector1.log").toStdString();
}

}  // namespace
