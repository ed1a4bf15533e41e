#include "admin/shell/frmConnString.h"
#include "shared/db/DBObject.h"

#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QDialog>
#include <QSignalBlocker>


namespace zladmin {

namespace {

QString TrimWhitespace(const QString& text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && isBlank(text.at(a)))
        ++a;
    while (b > a && isBlank(text.at(b - 1)))
        --b;
    return text.mid(a, b - a);
}

// Every program takes the file under any spelling of its name: a spelling
// made by hand and left beside the page's would stay in force.
void LogRemovedSpellings(const QStringList& removed)
{
    for (const QString& path : removed)
        mdlZLAdmin::WriteAdminLog(QStringLiteral("Removed %1: another spelling of %2, which every program would read")
                                      .arg(path, ConnectionFile::Name()));
}

}  // namespace

frmConnString::frmConnString(QWidget* parent) : ZlForm(QStringLiteral("frmConnString"), parent)
{
    lblDatabase.setText(QStringLiteral("Database SQL Server Connection String"));
    lblArchive.setText(QStringLiteral("Archive SQL Server Connection String"));
    lblNote.setText(QStringLiteral(
        "***Note: All Zephlink programs and services should be stopped before making changes to this setting."));
    lblNote.setWordWrap(true);
    btnSample.setText(QStringLiteral("Insert Samples"));
    btnApply.setText(QStringLiteral("Apply"));
    btnApply.setEnabled(false);
    const struct {
        QWidget* w;
        const char* name;
    } named[] = {{&lblDatabase, "lblDatabase"}, {&txtDatabase, "txtDatabase"}, {&lblArchive, "lblArchive"},
                 {&txtArchive, "txtArchive"},   {&lblNote, "lblNote"},         {&btnSample, "btnSample"},
                 {&btnApply, "btnApply"}};
    for (const auto& n : named) {
        n.w->setParent(this);
        n.w->setObjectName(QLatin1String(n.name));
    }
    for (QPlainTextEdit* box : {&txtDatabase, &txtArchive}) {
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        connect(box, &QPlainTextEdit::textChanged, this, [this] {
            mdlZLAdmin::ChangesMade = true;
            btnApply.setEnabled(true);
        });
    }
    connect(&btnSample, &QPushButton::clicked, this, &frmConnString::btnSample_Click);
    connect(&btnApply, &QPushButton::clicked, this, &frmConnString::btnApply_Click);
}

void frmConnString::ResizeForm()
{
    using ZlTwips::FromPixels;
    auto* main = MainWindow();
    if (!main || !main->tree()) {
        // On its own (RunAlone): the page fills its window.
        if (QWidget* host = parentWidget()) {
            const int width = qMax(2000, FromPixels(host->width()));
            const int height = qMax(4800, FromPixels(host->height()));
            setGeometry(ZlTwips::Rect(0, 0, width, height));
            LayOut(width, height);
        }
        return;
    }
    const auto& tree = main->tree()->tree;
    const int top = 120;
    const int left = FromPixels(main->tree()->x() + tree.x() + tree.width()) + 200;
    const int height = qMax(4800, main->TwipsHeight() - 140);
    const int width = qMax(2000, main->TwipsWidth() - left - 400);
    setGeometry(ZlTwips::Rect(left, top, width, height));
    LayOut(width, height);
}

void frmConnString::LayOut(int width, int height)
{
    const int labelH = 285;
    const int noteH = 480;
    const int buttonH = 375;
    const int h = (height - labelH - labelH - noteH - buttonH - 3 * 140) / 2 - 400;
    const int boxW = width - 112;
    lblDatabase.setGeometry(ZlTwips::Rect(0, 0, boxW, labelH));
    txtDatabase.setGeometry(ZlTwips::Rect(0, labelH, boxW, h));
    const int archiveTop = labelH + h + 140;
    lblArchive.setGeometry(ZlTwips::Rect(0, archiveTop, boxW, labelH));
    txtArchive.setGeometry(ZlTwips::Rect(0, archiveTop + labelH, boxW, h));
    const int noteTop = archiveTop + labelH + h + 140;
    lblNote.setGeometry(ZlTwips::Rect(0, noteTop, boxW, noteH));
    const int buttonTop = noteTop + noteH + 240;
    const int m = boxW / 2;
    const int buttonW = 1800;
    btnSample.setGeometry(ZlTwips::Rect((m - buttonW) / 2, buttonTop, buttonW, buttonH));
    btnApply.setGeometry(ZlTwips::Rect(m + (m - buttonW) / 2, buttonTop, buttonW, buttonH));
}

void frmConnString::Load()
{
    ResizeForm();
    // The text is the family's own, which every program believes: one that
    // fails the rule is shown as none, its line in the log, and a save
    // writes a file of ours in its place. A folder that holds nothing for
    // this account shows an empty box too, so its own line says why, in the
    // log and on the page: no save there could be read back.
    QStringList unusable;
    const auto fill = [&unusable](QPlainTextEdit& box, const QString& folder) {
        const ConnectionFile::Reading file = ConnectionFile::Read(folder, false);
        if (file.Refused())
            mdlZLAdmin::WriteAdminLog(file.line);
        // One that cannot be reached now shows none either, and says why.
        if (file.FolderHoldsNothing() || file.FolderUnreachable()) {
            mdlZLAdmin::WriteAdminLog(file.folderLine);
            unusable << file.folderLine;
        }
        box.setPlainText(file.text);
    };
    fill(txtDatabase, ctx().DB_Dir);
    fill(txtArchive, ctx().Archive_Dir);
    if (!unusable.isEmpty())
        MsgBox(QStringLiteral("The connection strings could not be read:\r\n") + unusable.join(QStringLiteral("\r\n")),
               ZlButtons::OK, QStringLiteral("Folder Not Used"));
    btnApply.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
    txtDatabase.setReadOnly(ctx().ArchiveMode);
}

void frmConnString::btnSample_Click()
{
    // Connection texts of the PostgreSQL client library; the password belongs
    // in the passfile, never in these files.
    txtDatabase.setPlainText(QStringLiteral("host=PUT-SERVER-ADDRESS-HERE\r\nport=5432\r\ndbname=zephlink\r\nuser=zephlink\r\n"));
    txtArchive.setPlainText(
        QStringLiteral("host=PUT-SERVER-ADDRESS-HERE\r\nport=5432\r\ndbname=zephlink_archive\r\nuser=zephlink\r\n"));
    btnApply.setFocus();
}

void frmConnString::RunAlone()
{
    QDialog window;
    window.setObjectName(QStringLiteral("frmConnStringAlone"));
    window.setWindowTitle(QStringLiteral("ZL Admin - SQL Server Connection"));
    window.resize(ZlTwips::ToPixels(9000), ZlTwips::ToPixels(7200));
    auto* page = new frmConnString(&window);
    page->Load();
    Prompt().RunModal(window);
}

QString frmConnString::Store(QPlainTextEdit& box, const QString& folder)
{
    const QString text = TrimWhitespace(box.toPlainText());
    {
        const QSignalBlocker quiet(&box);
        box.setPlainText(text);
    }
    QStringList removed;
    QString failure;
    if (text.isEmpty()) {
        // A file another program holds open may refuse a moment.
        for (int attempt = 0; attempt < 3; ++attempt) {
            failure = ConnectionFile::RemoveAll(folder, &removed);
            if (failure.isEmpty())
                break;
            if (attempt < 2)
                mdlZLCommon::Pause(0.5);
        }
    } else {
        QString lines = text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        failure = ConnectionFile::Write(folder, (lines + QStringLiteral("\r\n")).toUtf8(), &removed);
    }
    LogRemovedSpellings(removed);
    return failure;
}

void frmConnString::btnApply_Click()
{
    QStringList failures;
    const QString database = ctx().DB_Dir;
    for (const QString& f : {Store(txtDatabase, database), Store(txtArchive, ctx().Archive_Dir)})
        if (!f.isEmpty())
            failures << f;
    // The file stays the family's (0640) where this fails: nothing to stop for.
    ConnectionFile::MakeReadOnly(database);
    if (!failures.isEmpty()) {
        MsgBox(QStringLiteral("The connection strings were not all saved:\r\n") + failures.join(QStringLiteral("\r\n")),
               ZlButtons::OK, QStringLiteral("Save Failed"));
        return;
    }
    mdlZLAdmin::ChangesMade = false;
    MsgBox(QStringLiteral("The ZL Admin program will need to be restarted for the changes to take effect."),
           ZlButtons::OK, QStringLiteral("Restart Required"));
    mdlZLAdmin::EndProgram(0);
}

}  // namespace zladmin
