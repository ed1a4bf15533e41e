// The mail server's client address test: plain and network forms of the
// allowed and blocked lists (the form set by a "/" in any line, as the list
// loading does), the allowed list winning, and a list that cannot be judged
// (an entry without a prefix length, an address that is no dotted IPv4
// address) giving "not blocked", whichever of the two lists it is.
#include "support/ZlTest.h"

#include "servers/mail/MailFilters.h"

#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

MailLists lists(const QStringList& blocked, const QStringList& allowed)
{
    MailLists l;
    l.BlockedIps = blocked;
    l.AllowedIps = allowed;
    const auto network = [](const QStringList& list) {
        return std::any_of(list.begin(), list.end(), [](const QString& e) { return e.contains(QLatin1Char('/')); });
    };
    l.BlockedIpsNetworks = network(blocked);
    l.AllowedIpsNetworks = network(allowed);
    return l;
}

TEST(MailFilters, BlockedUnlessAllowedAndNeverOnAListThatCannotBeJudged)
{
    const struct {
        QStringList blocked, allowed;
        const char* address;
        bool isBlocked;
    } cases[] = {
        {{"10.0.0.0/8"}, {"10.1.2.3"}, "10.1.2.3", false},
        {{"10.0.0.0/8"}, {"10.1.2.3"}, "10.1.2.4", true},
        {{"10.0.0.0/8"}, {}, "192.0.2.1", false},
        {{"*"}, {"192.0.2.0/24"}, "192.0.2.77", false},
        {{"*"}, {"192.0.2.0/24"}, "198.51.100.1", true},
        {{"192.0.2.9"}, {}, "192.0.2.9", true},
        // An allowed list of network form with an entry lacking its prefix.
        {{"*"}, {"192.0.2.0/24", "198.51.100.0"}, "203.0.113.5", false},
        {{"10.0.0.0/8", "10.9.9.9"}, {}, "10.1.1.1", true},  // matched before the faulty entry
        {{"10.0.0.0/8", "10.9.9.9"}, {}, "172.16.0.1", false},
        // No dotted IPv4 address to judge a network form by.
        {{"*"}, {"192.0.2.0/24"}, "::1", false},
        {{"10.0.0.0/8"}, {}, "10.1.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        SCOPED_TRACE(c.allowed.join(',').toStdString());
        EXPECT_EQ(MailFilters::IsBlockedIp(QLatin1String(c.address), lists(c.blocked, c.allowed)), c.isBlocked)
            << c.blocked.join(',').toStdString();
    }
}

// The lists are the operator's: one written as README writes it is read,
// and the same list as a link, another account's file, a second name or a
// file its group may write (what a umask of 002 makes) is passed over: no
// entry of it is believed, and its line says which and how to mend it.
class MailFilterLists : public ZlTest {};

TEST_F(MailFilterLists, AListAnotherAccountCouldHaveWrittenIsPassedOver)
{
    const QString db = path(QStringLiteral("Database/"));
    const QString list = db + QStringLiteral("Filters/AllowedIps");
    writeFile(path(QStringLiteral("elsewhere/list")), "*\r\n");
    struct Case {
        const char* name;
        const char* why;  // "" for a list read
        std::function<void()> make;
    };
    const Case cases[] = {
        {"own", "", [&] { writeFile(list, "*\r\n"); }},
        {"link", "is a link",
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("elsewhere/list"))).constData(), QFile::encodeName(list).constData()), 0); }},
        {"second name", "has more than one name",
         [&] { ASSERT_EQ(::link(QFile::encodeName(path(QStringLiteral("elsewhere/list"))).constData(), QFile::encodeName(list).constData()), 0); }},
        {"another account's", "is not owned by root or the service",
         [&] {
             writeFile(list, "*\r\n");
             ASSERT_EQ(::lchown(QFile::encodeName(list).constData(), 65534, 65534), 0);
         }},
        {"open to the group", "is writable by its group",
         [&] {
             writeFile(list, "*\r\n");
             ASSERT_EQ(::chmod(QFile::encodeName(list).constData(), 0664), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QLatin1String(c.name) == QLatin1String("another account's") && ::geteuid() != 0)
            continue;
        QFile::remove(list);
        c.make();
        MailLists l;
        QStringList refused;
        MailFilters::LoadIpLists(l, db, &refused);
        if (QLatin1String(c.why).isEmpty()) {
            EXPECT_EQ(l.AllowedIps, QStringList{QStringLiteral("*")});
            EXPECT_TRUE(refused.isEmpty()) << refused.join('\n').toStdString();
            continue;
        }
        EXPECT_TRUE(l.AllowedIps.isEmpty());
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused.first().startsWith(QStringLiteral("File %1 - passed over: %2 (owner ").arg(QLatin1String(c.why), list)))
            << refused.first().toStdString();
    }
    EXPECT_EQ(readFile(path(QStringLiteral("elsewhere/list"))), "*\r\n");
}

}  // namespace
