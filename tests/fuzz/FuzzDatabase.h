// What the fuzz targets that import into the shared database share: a SQLite
// file of the real schema, made once per process by the real creation from
// the build's scripts (with a few rows of every kind the files name), kept as
// a pristine copy and put back before every input, so that no input meets
// another's rows; a prompt that answers every box without showing it; a
// shell that shows no wait window; and an error reporter for which any call
// is a finding (a hostile file must never reach the common handler, which
// halts the program). The engine's failures are raised at once, never
// repeated after a pause.
#pragma once

#include "FuzzInput.h"

#include "database/AdminShell.h"
#include "database/DatabaseCreation.h"
#include "shared/db/DBObject.h"
#include "shared/files/OutsideFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"
#include "support/QuietPrompt.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace fuzz {

class QuietShell : public AdminShell {
public:
    void ShowWait(const QString&) override {}
    void HideWait() override {}
    void logchange(const QString&, const QString&) override {}
    bool AskYesNo(const QString&, const QString&) override { return true; }
    void ShowMessage(const QString&, const QString&) override {}
};

class FindingReporter : public ErrorReporter {
public:
    void HandleError(const ZlError& error, const QString& procedureText) override
    {
        std::fprintf(stderr, "fuzz check failed: the common error handler was reached: %d %s (%s)\n", error.number,
                     qPrintable(error.description), qPrintable(procedureText));
        std::abort();
    }
};

// An offscreen application with widgets, for the targets whose code opens a
// dialog (the prompt closes it at once); made before Setup, never destroyed
// (the GUI stack's caches would count as leaks at exit).
inline void WidgetSetup()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "zlfuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    Setup();
}

// The file every input's database is, and its pristine copy.
inline QString DatabaseFile() { return ctx().DB_Dir + QStringLiteral("zephlink.mdb"); }
inline QString PristineFile() { return Home() + QStringLiteral("/pristine.mdb"); }

// Makes the pristine database once (fill adds the target's rows), installs
// the prompt, shell and reporter. The creation's scripts come from the
// build's program folder, beside the folder of the fuzz programs.
inline void SetupDatabase(const std::function<void(DBObject&)>& fill)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Setup();
    static QuietPrompt prompt;
    static QuietShell shell;
    static FindingReporter reporter;
    SetPrompt(&prompt);
    SetAdminShell(&shell);
    ctx().Prog_Dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath() +
                     QLatin1Char('/');
    ctx().DB_Retries = -1;
    {
        DBObject db;
        ZL_FUZZ_CHECK(CreateNewDatabase(db));
        if (fill)
            fill(db);
        db.CloseDb();
    }
    for (const char* wal : {"-wal", "-shm"})
        QFile::remove(DatabaseFile() + QLatin1String(wal));
    QFile::remove(PristineFile());
    ZL_FUZZ_CHECK(QFile::copy(DatabaseFile(), PristineFile()));
    // Only now: the creation's own steps run guarded too.
    SetErrorReporter(&reporter);
}

inline QuietPrompt& Prompts() { return static_cast<QuietPrompt&>(Prompt()); }

// The pristine database back in place; every connection to the last one
// must be closed first.
inline void FreshDatabase()
{
    for (const char* f : {"", "-wal", "-shm"})
        QFile::remove(DatabaseFile() + QLatin1String(f));
    ZL_FUZZ_CHECK(QFile::copy(PristineFile(), DatabaseFile()));
    QFile::setPermissions(DatabaseFile(), QFile::ReadOwner | QFile::WriteOwner);
    ctx().ErrorCount = 0;
    ctx().ErrorStage = 0;
}

// A folder of the home emptied for the input's files.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    ZL_FUZZ_CHECK(FixtureModes::File(path, bytes));
}

// The importers take a file only once two looks at least two seconds apart
// found it unchanged: their looks go by this clock, which a wait moves on
// at once, so an input never sleeps.
inline void ClockWithoutWaits(OutsideFiles::StandStill& stillness)
{
    static qint64 skipped = 0;
    stillness.SetClock([] { return QDateTime::currentMSecsSinceEpoch() + skipped; }, [](qint64 ms) { skipped += ms; });
}

// A file as a writer left it ageSeconds ago.
inline void WriteStillFile(const QString& path, const QByteArray& bytes, int ageSeconds)
{
    WriteFile(path, bytes);
    QFile f(path);
    ZL_FUZZ_CHECK(f.open(QIODevice::ReadWrite));
    ZL_FUZZ_CHECK(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

inline QString EmptyFolder(const QString& name)
{
    const QString path = Home() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    ZL_FUZZ_CHECK(FixtureModes::Folder(path, 0700));
    return path;
}

// The folder of the recipients' and groups' pages, emptied, with the one
// page template the seeds name ("basic.htm"), holding every marker.
inline QString WebFolder()
{
    const QString web = EmptyFolder(QStringLiteral("web")) + QLatin1Char('/');
    FixtureModes::Folder(web + QStringLiteral("templates"));
    WriteFile(web + QStringLiteral("templates/basic.htm"),
              "<html><form action=\"~~~action~~~\"><input name=\"to\" value=\"~~~user~~~\">\r\n"
              "~~~text1~~~ ~~~text2~~~ ~~~text3~~~ ~~~text4~~~ ~~~text5~~~ ~~~text6~~~ ~~~text7~~~ ~~~text8~~~\r\n"
              "~~~text9~~~ ~~~text10~~~ <img src=\"~~~image1~~~\"><img src=\"~~~image5~~~\">\r\n"
              "<select>\r\n~~~list~~~</select></form></html>\r\n");
    return web;
}

// The rows the files of the seeds name: the carrier "north", the recipient
// "bob" and the group "ops" holding him, and the page settings (pages
// served, written below WebFolder()).
inline void FillPeople(DBObject& db)
{
    db.Execute(QStringLiteral("INSERT INTO \"carriers\" (\"carrier\", \"dial_type\") VALUES ('north', 'tap')"));
    db.Execute(QStringLiteral("INSERT INTO \"users\" (\"user\", \"full_name\", \"carrier\", \"group\") VALUES "
                              "('bob', 'Bob', 'north', FALSE), ('ops', 'Operations', '', TRUE)"));
    db.Execute(QStringLiteral("INSERT INTO \"groups\" (\"group\", \"user\") VALUES ('ops', 'bob')"));
    db.Execute(QStringLiteral("UPDATE \"settings\" SET \"zovera_enabled\" = TRUE, \"zovera_path\" = ?, "
                              "\"zoveracgi_url\" = '/cgi-bin/formdock'"),
               -1, {Home() + QStringLiteral("/web/")});
}

}  // namespace fuzz
