// The connector's DKIM key signs the mail as the site's own: read at the
// form's load only as a file the family takes as its own. What another
// account could have left at its name (each planting of the table) signs
// nothing and has its line; the sound key is loaded.
#include "connector/DialFormDb.h"
#include "support/Plantings.h"

namespace {

class DkimKey : public DialFormDb {};
ZL_DB_ENGINES(DkimKey);

TEST_P(DkimKey, OnlyTheFamilysOwnKeyIsLoaded)
{
    const QString key = path(QStringLiteral("prog/zl-dkim-keys.txt"));
    const QByteArray planted = "-----BEGIN PRIVATE KEY-----\nplanted\n-----END PRIVATE KEY-----\n";
    const auto load = [&] {
        form->DkimKeyData.clear();
        form->DkimPrivateKey.clear();
        form->DkimKeyLoaded = false;
        form->Form_Load();
        mdlZLErrorLogging::FlushLogQueues();
    };
    for (const Plantings::Planting& p : Plantings::All()) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(Plantings::Remove(key));
        ASSERT_TRUE(p.plant(key, planted));
        load();
        EXPECT_FALSE(form->DkimKeyLoaded);
        EXPECT_TRUE(form->DkimPrivateKey.isEmpty());
        EXPECT_EQ(ownLog().count(Plantings::Line(p, key)), 1) << ownLog().toStdString();
    }
    ASSERT_TRUE(Plantings::Remove(key));
    writeFile(key, planted);
    load();
    EXPECT_TRUE(form->DkimKeyLoaded);
    EXPECT_EQ(form->DkimPrivateKey, planted);
    EXPECT_FALSE(ownLog().contains(QStringLiteral("planted\n")));
}

}  // namespace
