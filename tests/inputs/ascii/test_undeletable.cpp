// Sources that cannot be removed after their message was queued (an
// immutable file, an immutable registry file) are queued once per run, not
// once per pass. Needs chattr on the test's file system; skipped without.
#include "AsciiTest.h"

#include "shared/notices/InputHandOver.h"
#include "shared/registry/Registry.h"

#include <QProcess>

namespace {

bool chattr(const QString& flag, const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("chattr"), {flag, file});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class UndeletableTest : public AsciiTest {
protected:
    void TearDown() override
    {
        for (const QString& f : immutable)
            chattr("-i", f);
        AsciiTest::TearDown();
    }
    bool makeImmutable(const QString& file)
    {
        if (!chattr("+i", file))
            return false;
        immutable << file;
        return true;
    }
    QStringList immutable;
};

TEST_P(UndeletableTest, DropFileQueuedOnce)
{
    addCast();
    writeDrop("in.asc", "john\r\nops\r\nonce");
    if (!makeImmutable(path("P/in.asc")))
        GTEST_SKIP() << "no chattr here";
    ASSERT_TRUE(RizEdavi::check_for_messages(*state));
    EXPECT_FALSE(RizEdavi::check_for_messages(*state));
    EXPECT_EQ(column("message"), QStringList{"once"});
    EXPECT_TRUE(log().contains("Error: Unable to delete ascii file"));
}

TEST_P(UndeletableTest, RegistryEntryQueuedOnce)
{
    addCast();
    ASSERT_TRUE(InputHandOver::WriteTransferEntry("A", "john", "ops", "once"));
    if (!makeImmutable(Registry::MachineFile()))
        GTEST_SKIP() << "no chattr here";
    RizEdavi::check_registry(*state);
    RizEdavi::check_registry(*state);
    EXPECT_EQ(column("message"), QStringList{"once"});
    EXPECT_TRUE(log().contains("Unable to delete registry message: A"));
}

ZL_DB_ENGINES(UndeletableTest);

}  // namespace
