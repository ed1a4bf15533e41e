// The creation scripts against the catalogue they are written from: a
// change to one without the other fails here. ZL_WRITE_SCRIPTS=1 rewrites
// the scripts in the source tree from the catalogue instead.
#include "support/ZlTest.h"

#include "database/DatabaseCatalogue.h"

#include <QFile>
#include <QSet>
#include "support/paths/TestPaths.h"

using namespace DatabaseCatalogue;

namespace {

class CatalogueTest : public ZlTest {};

TEST_F(CatalogueTest, ScriptsAreWrittenFromTheCatalogue)
{
    for (Engine e : {Engine::Sqlite, Engine::Postgres}) {
        const QString file = (ZlTestPaths::SourceDir() + QStringLiteral("/database/")) + ScriptName(e);
        const QByteArray want = ScriptText(e).toUtf8();
        if (qEnvironmentVariableIsSet("ZL_WRITE_SCRIPTS")) {
            writeFile(file, want);
            continue;
        }
        EXPECT_EQ(readFile(file), want) << file.toStdString() << " is not the catalogue's script";
        // The copy in the program folder is the shipped one.
        EXPECT_EQ(readFile(binDir() + QLatin1Char('/') + ScriptName(e)), want);
    }
}

TEST_F(CatalogueTest, NamesAreLowerCaseAndUnique)
{
    QSet<QString> indexNames;
    for (const Index& ix : Indexes()) {
        EXPECT_FALSE(indexNames.contains(ix.name)) << ix.name.toStdString();
        indexNames.insert(ix.name);
        const Table* t = FindTable(ix.table);
        ASSERT_TRUE(t);
        for (const QString& c : ix.columns)
            EXPECT_TRUE(t->column(c)) << c.toStdString();
    }
    QSet<QString> tables;
    for (const Table& t : Tables()) {
        EXPECT_EQ(t.name, t.name.toLower());
        tables.insert(t.name);
        QSet<QString> cols;
        for (const Column& c : t.columns) {
            EXPECT_EQ(c.name, c.name.toLower());
            EXPECT_FALSE(cols.contains(c.name)) << t.name.toStdString() << "." << c.name.toStdString();
            cols.insert(c.name);
            if (t.name == QLatin1String("settings")) {
                EXPECT_FALSE(c.seed.isEmpty()) << c.name.toStdString();
            }
        }
    }
    EXPECT_EQ(tables.size(), 16);
    // 8 record columns and 21 field columns per pattern prefix.
    int pattern = 0;
    for (const Column& c : FindTable("settings")->columns)
        if (c.name.startsWith(QLatin1String("rizedavi_")) &&
            (c.name.contains(QLatin1String("wildcard")) || c.name.contains(QLatin1String("delimiter")) ||
             c.name.contains(QLatin1String("eor")) || c.name.contains(QLatin1String("record_")) ||
             c.name.contains(QLatin1String("recipient_")) || c.name.contains(QLatin1String("from_")) ||
             c.name.contains(QLatin1String("message_"))))
            ++pattern;
    EXPECT_EQ(pattern, 29);
}

}  // namespace
