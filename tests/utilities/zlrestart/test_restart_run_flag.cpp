// The restart's reading of the service's run flag, from the real control row
// on both engines: on and off as written; a database folder the home's rule
// refuses is not opened, so it asks nothing.
#include "support/SchemaDb.h"

#include "utilities/zlrestart/mdlRestart.h"

#include <QFile>

#include <optional>

#include <sys/stat.h>

namespace {

class RestartRunFlag : public SchemaDb {};

ZL_DB_ENGINES(RestartRunFlag);

TEST_P(RestartRunFlag, ReadsTheControlRowsFlag)
{
    mdlRestart::SystemCommands system;
    const struct {
        const char* written;
        std::optional<bool> read;
    } rows[] = {{"TRUE", true}, {"FALSE", false}, {"TRUE", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.written);
        exec(QStringLiteral("UPDATE \"control\" SET \"zephlink_run\" = ") + QLatin1String(r.written));
        EXPECT_EQ(system.ServiceRunFlag(), r.read);
    }

    const QByteArray folder = QFile::encodeName(dbDir());
    struct stat st {};
    ASSERT_EQ(::stat(folder.constData(), &st), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0770), 0);
    EXPECT_EQ(system.ServiceRunFlag(), std::nullopt);
    ASSERT_EQ(::chmod(folder.constData(), st.st_mode & 07777), 0);
    EXPECT_EQ(system.ServiceRunFlag(), true);
}

}  // namespace
