// The service's work folder tmp/zephlink, where the export writes its files
// (scrambled passwords among them) before they are copied out: opened once
// by the home's rule and written inside what was opened. A folder another
// account put at its name, or a link into a folder others read, gets none
// of them (the export is passed over, with its line); one swapped for such
// a link after the start gets none either, while the export still reaches
// its export folder.
#include "ServiceFixture.h"

#include "support/FixtureModes.h"
#include "support/TrustedFolder.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class WorkFolder : public ServiceDb {
protected:
    void SetUp() override
    {
        ServiceDb::SetUp();
        if (HasFatalFailure())
            return;
        exportFolder = path(QStringLiteral("export/"));
        ASSERT_TRUE(FixtureModes::Folder(exportFolder));
        exec(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\") VALUES ('North')"));
        db->Execute(QStringLiteral("INSERT INTO \"security\" (\"username\", \"password\", \"rights\", \"alias\") "
                                   "VALUES ('ann', 'scrambled-secret', 1, 'Ann')"));
        db->Execute(QStringLiteral("UPDATE \"settings\" SET \"export_enabled\" = TRUE, \"export_time\" = 0,"
                                   " \"export_carriers\" = TRUE, \"export_recipients\" = FALSE, \"export_groups\" = FALSE,"
                                   " \"export_security\" = TRUE, \"export_folder1\" = ?"),
                    -1, {exportFolder});
        work = home() + QStringLiteral("/tmp/zephlink");
    }
    // Every entry below folder, hidden ones too.
    static QStringList everything(const QString& folder)
    {
        QStringList names;
        QDir dir(folder);
        for (const QString& n : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            names << n;
        return names;
    }
    QStringList exported() const
    {
        return QDir(exportFolder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    }
    QString exportFolder;
    QString work;
};

TEST_P(WorkFolder, NoExportFileGoesWhereAnotherAccountReadsIt)
{
    // A folder everybody may read and write, as another account would offer.
    QTemporaryDir theirs(QDir::tempPath() + QStringLiteral("/zlt-theirs-XXXXXX"));
    ASSERT_TRUE(theirs.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(theirs.path()).constData(), 0777), 0);
    enum class Planted { Nothing, ForeignFolder, LinkIntoOpen, SwappedAfterStart };
    struct Case {
        const char* what;
        Planted planted;
        QString line;  // the load's line; "" when the folder is opened
    };
    const QString slash = work + QLatin1Char('/');
    const Case cases[] = {
        {"the service's own", Planted::Nothing, QString()},
        {"another account's folder", Planted::ForeignFolder,
         QStringLiteral("Folder is not owned by the service - not used: ") + slash +
             QStringLiteral(" - no export or archive files")},
        // Another account's link (root's own would be the operator's, and
        // its target is refused for others may write it).
        {"a link into a folder others read", Planted::LinkIntoOpen,
         (::geteuid() == 0 ? QStringLiteral("Folder is a link - not used: ")
                           : QStringLiteral("Folder is writable by others - not used: ")) +
             slash + QStringLiteral(" - no export or archive files")},
        {"swapped for such a link after the start", Planted::SwappedAfterStart, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.planted == Planted::ForeignFolder && ::geteuid() != 0)
            continue;
        form.reset();
        QFile::remove(work);
        QDir(work).removeRecursively();
        QDir(work + QStringLiteral(".old")).removeRecursively();
        QDir(exportFolder).removeRecursively();
        ASSERT_TRUE(FixtureModes::Folder(exportFolder));
        QDir(theirs.path()).removeRecursively();
        ASSERT_TRUE(FixtureModes::Folder(theirs.path()));
        ASSERT_EQ(::chmod(QFile::encodeName(theirs.path()).constData(), 0777), 0);
        QFile::remove(ctx().Log_Dir + QStringLiteral("Zephlink.log"));
        if (c.planted == Planted::ForeignFolder) {
            ASSERT_TRUE(FixtureModes::Folder(work, 0777));
            ASSERT_TRUE(TrustedFolder::Foreign(work));
        }
        if (c.planted == Planted::LinkIntoOpen) {
            ASSERT_TRUE(TrustedFolder::Link(theirs.path(), work));
            TrustedFolder::Foreign(work);
        }

        newForm();
        if (c.planted == Planted::SwappedAfterStart) {
            ASSERT_EQ(::rename(QFile::encodeName(work).constData(), QFile::encodeName(work + QStringLiteral(".old")).constData()), 0);
            ASSERT_TRUE(TrustedFolder::Link(theirs.path(), work));
        }
        form->RunExport();

        EXPECT_TRUE(everything(theirs.path()).isEmpty()) << everything(theirs.path()).join(' ').toStdString();
        if (c.planted == Planted::ForeignFolder) {
            EXPECT_TRUE(everything(work).isEmpty()) << everything(work).join(' ').toStdString();
        }
        const QStringList lines = logLines();
        if (c.line.isEmpty()) {
            // The pass's two kinds reached the export folder, and no work
            // file stayed behind in the folder opened.
            const QStringList files = exported();
            ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString() << lines.join('\n').toStdString();
            EXPECT_TRUE(files[0].startsWith(QStringLiteral("carriers")));
            EXPECT_TRUE(files[1].startsWith(QStringLiteral("security")));
            const QString opened = c.planted == Planted::SwappedAfterStart ? work + QStringLiteral(".old") : work;
            EXPECT_TRUE(everything(opened).isEmpty()) << everything(opened).join(' ').toStdString();
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(opened).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_TRUE(lines.contains(c.line)) << lines.join('\n').toStdString();
            EXPECT_TRUE(exported().isEmpty()) << exported().join(' ').toStdString();
        }
        form.reset();
    }
}

}  // namespace

ZL_DB_ENGINES(WorkFolder);
