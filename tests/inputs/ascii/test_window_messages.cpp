// The window-message hand-over: ReceiveWM's buffer and command word, the
// grammar of check_wm_list and its rows on both engines, and the window
// "GET ASCII" over the real local socket, from this process and another.
#include "AsciiTest.h"

#include "shared/forms/WindowMessages.h"

#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// Follows a text through the two steps that meet in the state's wm_list: receiving puts the text
// there without its command word, and check_wm_list later empties the list into rows or log lines.
// The plain fixture calls ReceiveWM on a fresh state with raw bytes. The parameterised one sends
// frames to the window, which has to be hooked first, or fills wm_list by hand to try the grammar
// alone.
class ReceiveTest : public ZlTest {};

TEST_F(ReceiveTest, BufferAndCommandWord)
{
    // The command word matches in either case, needs its blank and must come first; the text keeps
    // its case and ends at the first NUL. The long row leaves 255 - 9 = 246 characters. In the
    // "grüße" row the literal is split because "e" is a hex digit and would join the \x9f escape.
    // The lone byte e9 is not valid UTF-8, yet still arrives as "é".
    struct Case {
        QByteArray data;
        QStringList queued;
    } cases[] = {
        {QByteArray("beepsend john ops Disk full\0", 28), {"john ops Disk full"}},
        {"BEEPSEND John ops X", {"John ops X"}},
        {"beepsend x", {"x"}},
        {"beepsend ", {}},
        {"beepsen", {}},
        {"sendbeep john ops x", {}},
        {QByteArray("beepsend a\0 ignored", 19), {"a"}},
        {QByteArray(), {}},
        {"beepsend " + QByteArray(291, 'y'), {QString(246, 'y')}},  // 300 bytes: 255 looked at, no NUL
        {"beepsend gr\xc3\xbc\xc3\x9f" "e", {QStringLiteral("grüße")}},
        {"beepsend caf\xe9", {QStringLiteral("café")}},
    };
    for (const Case& c : cases) {
        RizEdaviState state;
        RizEdavi::ReceiveWM(state, c.data);
        EXPECT_EQ(state.wm_list, c.queued) << c.data.toStdString();
    }
}

class WindowTest : public AsciiTest {
protected:
    // One frame over the socket, with this thread's events running so that
    // the window can answer.
    std::optional<quint32> send(quint32 message, const QByteArray& data)
    {
        // The window is served by this same thread, so a blocking wait here would keep it from
        // ever answering.
        QLocalSocket s;
        s.connectToServer(WindowMessages::SocketPath("GET ASCII"));
        QByteArray frame;
        // The header is three little-endian 32-bit words, 12 bytes, with the data's length last:
        // "hello there" makes a frame of 12 + 11 = 23 bytes.
        for (quint32 v : {message, quint32(7), quint32(data.size())}) {
            const quint32 le = qToLittleEndian(v);
            frame.append(reinterpret_cast<const char*>(&le), 4);
        }
        frame += data;
        QByteArray answer;
        QEventLoop loop;
        // A local connect can complete at once; its connected signal has then already gone by, and
        // waiting for it would send nothing.
        if (s.state() == QLocalSocket::ConnectedState)
            s.write(frame);
        else
            QObject::connect(&s, &QLocalSocket::connected, [&] { s.write(frame); });
        // The four answer bytes may come in pieces, so they are gathered until complete.
        QObject::connect(&s, &QLocalSocket::readyRead, [&] {
            answer += s.readAll();
            if (answer.size() >= 4)
                loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        // No full answer within the five seconds gives nullopt, which equals no expected number
        // and so fails the caller's check.
        if (answer.size() < 4)
            return std::nullopt;
        return qFromLittleEndian<quint32>(answer.constData());
    }
};

TEST_P(WindowTest, TextsOverTheSocketBecomeRows)
{
    addCast();
    ASSERT_TRUE(RizEdavi::HookCopyData(*state));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(WindowMessages::SocketPath("GET ASCII")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(send(WindowMessages::WM_COPYDATA, QByteArray("beepsend \"john,mary\" ops Disk full\0", 36)), 0u);
    // A text without the command word is answered 0 as well, so only wm_list tells whether it was
    // taken.
    EXPECT_EQ(send(WindowMessages::WM_COPYDATA, "hello there"), 0u);
    EXPECT_EQ(send(WindowMessages::WM_CLOSE, QByteArray()), 0u);
    EXPECT_EQ(state->wm_list, QStringList{"\"john,mary\" ops Disk full"});

    // Another program's send waits for the answer while this one serves it.
    QProcess zldiag;
    zldiag.setProcessEnvironment(environment());
    zldiag.start(program("zldiag"), {"wm", "--caption", "GET ASCII", "--message", "74", "--data", "beepsend zz ops x"});
    ASSERT_TRUE(zldiag.waitForStarted());
    QEventLoop loop;
    // Waiting in an event loop rather than in waitForFinished keeps the window answering; zldiag
    // could not finish otherwise.
    QObject::connect(&zldiag, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(zldiag.readAllStandardOutput().trimmed(), "answer 0");
    ASSERT_EQ(state->wm_list.size(), 2);

    state->rizedavi_reg_int = true;
    RizEdavi::check_wm_list(*state);
    EXPECT_TRUE(state->wm_list.isEmpty());
    // The quoted list gives one row per name, while the unknown zz leaves only its log line.
    EXPECT_EQ(column("user"), (QStringList{"john", "mary"}));
    EXPECT_EQ(column("message"), (QStringList{"Disk full", "Disk full"}));
    EXPECT_EQ(column("ascii_file"), (QStringList{"", ""}));
    EXPECT_TRUE(log().contains("Message rejected. Recipient: zz Sender: ops Source: WM"));
    RizEdavi::UnhookCopyData(*state);
    EXPECT_FALSE(WindowMessages::FindWindow("GET ASCII"));
}

TEST_P(WindowTest, Grammar)
{
    addCast();
    // One blank ends an unquoted word, so a second blank after john makes the sender empty. After
    // a closing quote all blanks are skipped, but only one after the sender, so the message keeps
    // the other. An open quote or a missing part gives no row.
    struct Case {
        QString text;
        QStringList users;
        QString frm;
        QString message;
    } cases[] = {
        {"JOHN ops x", {"JOHN"}, "ops", "x"},
        {"john  ops and more", {"john"}, "", "ops and more"},
        {"  \"mary\"   ops  two  blanks", {"mary"}, "ops", " two  blanks"},
        {"\"john ops x", {}, "", ""},
        {"x", {}, "", ""},
        {"john ops", {}, "", ""},
        {"john ", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        db->Execute("DELETE FROM \"messages\"");
        // Set directly, past ReceiveWM, hence without the command word.
        state->wm_list = {c.text};
        RizEdavi::check_wm_list(*state);
        EXPECT_TRUE(state->wm_list.isEmpty());
        EXPECT_EQ(column("user"), c.users);
        if (!c.users.isEmpty()) {
            EXPECT_EQ(column("frm").value(0), c.frm);
            EXPECT_EQ(column("message").value(0), c.message);
        }
    }
    // Malformed texts are dropped without a notice too.
    EXPECT_TRUE(notices.isEmpty());
}

ZL_DB_ENGINES(WindowTest);

}  // namespace
