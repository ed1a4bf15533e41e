// The mail server's client address test: plain and network forms of the
// allowed and blocked lists (the form set by a "/" in any line, as the list
// loading does), the allowed list winning, and a list that cannot be judged
// (an entry without a prefix length, an address that is no dotted IPv4
// address) giving "not blocked", whichever of the two lists it is.
#include "support/ZlTest.h"

#include "servers/mail/MailFilters.h"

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

}  // namespace
