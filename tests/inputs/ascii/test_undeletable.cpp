// Sources that cannot be removed after their message was queued (an
// immutable file, an immutable registry file) are queued once per run, not
// once per pass. Needs chattr on the test's file system; skipped without.
#include "AsciiTest.h"

#include "shared/notices/InputHandOver.h"
#include "shared/registry/Registry.h"
#include "support/Chattr.h"

namespace {

class UndeletableTest : public AsciiTest {
protected:
    void TearDown() override
    {
        for (const QString& f : immutable)
            Chattr("-i", f);
        AsciiTest::TearDown();
    }
    bool makeImmutable(const QString& file)
    {
        if (!Chattr("+i", file))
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
