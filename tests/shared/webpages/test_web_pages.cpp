// The web-form user list and the plain-name check: which rows are listed and
// how (every key found by the real gateway as typed), where the files go, and
// what a folder that is not there does.
#include "support/FixtureModes.h"
#include "support/SchemaDb.h"
#include "servers/cgi/CgiRunner.h"

#include "database/DatabaseCreation.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/Cp1252.h"
#include "shared/webpages/WebPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace {

class WebPagesTest : public SchemaDb {
protected:
    void setCgiPath(const QString& folder)
    {
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"zoveracgi_path\" = ?"), -1, {folder});
    }
    void addRow(const QString& key, bool web, const char* kind = nullptr)
    {
        QString sql = QStringLiteral("INSERT INTO \"users\" (\"user\", \"web_service\"");
        if (kind)
            sql += QStringLiteral(", \"") + QLatin1String(kind) + QLatin1Char('"');
        sql += QStringLiteral(") VALUES (?, ?") + (kind ? QStringLiteral(", ?") : QString()) + QLatin1Char(')');
        QVariantList params{key, web};
        if (kind)
            params << true;
        db->Execute(sql, -1, params);
    }
    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every name in folder, hidden ones too.
    static QStringList names(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static QSet<QByteArray> lines(const QByteArray& bytes)
    {
        QSet<QByteArray> set;
        for (const QByteArray& l : bytes.split('\n'))
            if (!l.isEmpty())
                set.insert(l);
        return set;
    }
};

TEST_P(WebPagesTest, ListsEveryWebRowOfEveryKindEndedByCrLf)
{
    const QString cgi = path(QStringLiteral("cgi/"));
    FixtureModes::Folder(cgi);
    setCgiPath(cgi);
    addRow(QStringLiteral("pat_oneil"), true);
    addRow(QStringLiteral("night"), true, "group");
    addRow(QStringLiteral("board"), true, "display_group");
    addRow(QStringLiteral("quiet"), false);
    addRow(QStringLiteral("quiet_group"), false, "group");
    addRow(QStringLiteral("Zoë"), true);

    WebPages::UpdateCgiUserList(*db);

    const QByteArray list = readAll(cgi + QStringLiteral("formdock.usr"));
    EXPECT_TRUE(list.endsWith("\r\n"));
    EXPECT_EQ(list.count("\r\n"), list.count('\n'));
    EXPECT_EQ(lines(list), (QSet<QByteArray>{"pat_oneil\r", "night\r", "board\r", "Zo\xEB\r"}));
    // No working copy stays beside the list.
    EXPECT_EQ(names(cgi), QStringList{QStringLiteral("formdock.usr")});

    // A second rebuild after a change replaces the list whole.
    db->Execute(QStringLiteral("UPDATE \"users\" SET \"web_service\" =") + mdlDatabase::SqlFalse());
    WebPages::UpdateCgiUserList(*db);
    EXPECT_EQ(readAll(cgi + QStringLiteral("formdock.usr")), QByteArray());
    EXPECT_EQ(names(cgi), QStringList{QStringLiteral("formdock.usr")});
}

// The web server's account writes the CGI folder (the form's files land
// there): what it leaves at the list's names is replaced or removed, never
// written through to the file a link points at, and an earlier version's
// working copy goes too.
TEST_P(WebPagesTest, WhatStandsAtTheListsNamesIsReplacedNeverWrittenThrough)
{
    const QString cgi = path(QStringLiteral("cgi/"));
    const QString outside = path(QStringLiteral("outside.reg"));
    struct Case {
        const char* what;
        const char* name;
        bool link;
    };
    const Case cases[] = {
        {"an earlier version's working copy", "formdock.usr.tmp", false},
        {"a link in place of the working copy", "formdock.usr.tmp", true},
        {"a link in place of the list", "formdock.usr", true},
    };
    addRow(QStringLiteral("pat"), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(cgi).removeRecursively();
        QDir().mkpath(cgi);
        setCgiPath(cgi);
        QFile keep(outside);
        ASSERT_TRUE(keep.open(QIODevice::WriteOnly | QIODevice::Truncate));
        keep.write("kept");
        keep.close();
        const QString planted = cgi + QLatin1String(c.name);
        if (c.link) {
            ASSERT_TRUE(QFile::link(outside, planted));
        } else {
            QFile old(planted);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old\r\n");
        }
        WebPages::UpdateCgiUserList(*db);
        EXPECT_EQ(readAll(outside), QByteArray("kept"));
        EXPECT_EQ(names(cgi), QStringList{QStringLiteral("formdock.usr")});
        EXPECT_FALSE(QFileInfo(cgi + QStringLiteral("formdock.usr")).isSymLink());
        EXPECT_EQ(readAll(cgi + QStringLiteral("formdock.usr")), QByteArray("pat\r\n"));
    }
}

// A key the code page lacks a letter of ("łukasz") is written as UTF-8, so
// the form finds it as typed and no other key ("?ukasz") stands for it; a
// key the code page holds keeps its Windows-1252 line, unless that line
// would read back as another key (its bytes being UTF-8 too).
TEST_P(WebPagesTest, EveryKeyReadsBackAsTypedInTheForm)
{
    const QString cgi = path(QStringLiteral("cgi/"));
    FixtureModes::Folder(cgi);
    setCgiPath(cgi);
    struct Key {
        const char* key;
        QByteArray line;
    };
    const Key keys[] = {
        {"\u0142ukasz", "\xc5\x82ukasz\r"},
        {"\u0417\u043e\u044f", "\xd0\x97\xd0\xbe\xd1\x8f\r"},
        {"Zo\u00eb", "Zo\xeb\r"},
        {"\u00c3\u00a9x", "\xc3\x83\xc2\xa9x\r"},
        {"pat", "pat\r"},
    };
    QSet<QByteArray> expected;
    for (const Key& k : keys) {
        addRow(QString::fromUtf8(k.key), true);
        expected.insert(k.line);
    }
    WebPages::UpdateCgiUserList(*db);
    EXPECT_EQ(lines(readAll(cgi + QStringLiteral("formdock.usr"))), expected);

    // The form posted in UTF-8, as the build's pages post, by the real
    // gateway reading the list just written.
    const auto post = [&](const QString& user) {
        const QByteArray body = "USER=" + QUrl::toPercentEncoding(user) + "&FRM=desk&MSG=hi";
        return RunCgi(program(QStringLiteral("formdock")), cgi, PostEnv(body), body).page();
    };
    for (const Key& k : keys)
        EXPECT_TRUE(post(QString::fromUtf8(k.key)).contains("MESSAGE ACCEPTED!")) << k.key;
    for (const char* other : {"?ukasz", "\u00e9x", "Zoe"})
        EXPECT_TRUE(post(QString::fromUtf8(other)).contains("MESSAGE NOT ACCEPTED!")) << other;
}

TEST_P(WebPagesTest, FolderWithoutSeparatorStillWritesInsideIt)
{
    const QString cgi = path(QStringLiteral("cgi"));
    FixtureModes::Folder(cgi);
    setCgiPath(cgi);
    addRow(QStringLiteral("pat"), true);
    WebPages::UpdateCgiUserList(*db);
    EXPECT_EQ(readAll(cgi + QStringLiteral("/formdock.usr")), QByteArray("pat\r\n"));
    EXPECT_FALSE(QFile::exists(cgi + QStringLiteral("formdock.usr")));
}

TEST_P(WebPagesTest, MissingOrEmptyFolderWritesNothing)
{
    addRow(QStringLiteral("pat"), true);
    const QString gone = path(QStringLiteral("gone/"));
    for (const QString& folder : {QString(), gone}) {
        SCOPED_TRACE(folder.toStdString());
        setCgiPath(folder);
        WebPages::UpdateCgiUserList(*db);
        EXPECT_FALSE(QFile::exists(gone));
        EXPECT_FALSE(QFile::exists(QStringLiteral("formdock.usr.tmp")));
    }
    // A folder that is a file is no folder either: the file stays as it is.
    QFile file(path(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    setCgiPath(file.fileName());
    WebPages::UpdateCgiUserList(*db);
    EXPECT_EQ(readAll(file.fileName()), QByteArray("kept"));
}

ZL_DB_ENGINES(WebPagesTest);

TEST(PlainName, RefusesWhatWouldLeaveTheFolder)
{
    const struct {
        QString name;
        bool plain;
    } cases[] = {
        {QStringLiteral("pat_oneil"), true},   {QStringLiteral("a.b"), true},
        {QStringLiteral("..."), true},         {QStringLiteral("~x"), true},
        {QString(), false},                    {QStringLiteral("."), false},
        {QStringLiteral(".."), false},         {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false},        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebPages::IsPlainName(c.name), c.plain) << c.name.toStdString();
}

}  // namespace
