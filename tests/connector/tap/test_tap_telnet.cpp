// The telnet side of the network line: the two fixed replies, the cleaning
// of three-byte commands from the buffer after the negotiation, and the
// removal of subnegotiations from what a wait received.
#include <gtest/gtest.h>

#include "connector/line/TcpLine.h"

#include <QList>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

TEST(TapTelnetTest, Replies)
{
    EXPECT_EQ(TcpLine::FirstTelnetReply(), hex("ff fc 18 ff fc 20 ff fc 23 ff fc 27 ff fb 01"));
    EXPECT_EQ(TcpLine::SecondTelnetReply(), hex("ff fd 03 ff fc 1f ff fe 05 ff fc 21"));
}

TEST(TapTelnetTest, CleaningTheBufferOfCommands)
{
    struct Row {
        const char* in;
        const char* out;
    };
    const QList<Row> rows = {
        {"49 44 3d", "49 44 3d"},                          // no command: kept
        {"41 ff fd 18 49 44 3d", "49 44 3d"},              // text in front is dropped
        {"ff fd 18 ff fb 01 49 44 3d", "49 44 3d"},        // up to the last command
        {"49 44 3d ff fd 18", ""},                         // a command that ends the buffer
        {"49 ff fd", ""},                                  // one cut off
        {"ff fd 18 0d 49 44 3d", "0d 49 44 3d"},
        {"ff f9 6c 6f 67 69 6e 3a", "6c 6f 67 69 6e 3a"},  // GA has no option: "login:" whole
        {"ff fd 18 ff f1 6c 3a", "6c 3a"},                 // NOP after a command
    };
    for (const Row& r : rows) {
        QByteArray b = hex(r.in);
        TcpLine::CleanTelnetCommands(b);
        EXPECT_EQ(b.toHex(' '), hex(r.out).toHex(' ')) << r.in;
    }
}

TEST(TapTelnetTest, SubnegotiationsRemoved)
{
    struct Row {
        const char* in;
        const char* out;
    };
    const QList<Row> rows = {
        {"41 ff fa 18 01 ff f0 42", "41 42"},
        {"ff fa 18 01 ff f0 ff fa 20 01 ff f0 06 0d", "06 0d"},
        {"41 ff fa 18 01", "41 ff fa 18 01"},  // its end still on the way
        {"ff fd 18 41", "ff fd 18 41"},        // three-byte commands stay
    };
    for (const Row& r : rows) {
        QByteArray b = hex(r.in);
        TcpLine::RemoveSubnegotiations(b);
        EXPECT_EQ(b.toHex(' '), hex(r.out).toHex(' ')) << r.in;
    }
}

}  // namespace
