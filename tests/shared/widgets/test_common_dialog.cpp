// The common dialog over the prompt interface: what it hands the file
// dialogs (title, start, filter), what a choice leaves in FileName, the
// default extension on saving, the print dialog run as a waited-for window,
// and a cancel with and without CancelError.
#include "support/ScriptedPrompt.h"

#include "shared/log/ZlError.h"
#include "shared/widgets/ZlCommonDialog.h"

#include <QDialog>

#include <gtest/gtest.h>

namespace {

class RecordingPrompt : public ScriptedPrompt {
public:
    QString OpenFileName(const QString& title, const QString& start, const QString& filter) override
    {
        asked << title + "|" + start + "|" + filter;
        return ScriptedPrompt::OpenFileName(title, start, filter);
    }
    QString SaveFileName(const QString& title, const QString& start, const QString& filter) override
    {
        asked << title + "|" + start + "|" + filter;
        return ScriptedPrompt::OpenFileName(title, start, filter);
    }
    QStringList asked;
};

TEST(CommonDialog, ChoicesGoThroughThePromptAndCancelsAsSet)
{
    RecordingPrompt prompt;
    ZlCommonDialog comdial;
    comdial.DialogTitle = QStringLiteral("Export Report");
    comdial.InitDir = QStringLiteral("/srv/reports");
    comdial.FileName = QStringLiteral("sent.txt");
    comdial.Filter = QStringLiteral("Text Files (*.txt)|*.txt;*.log|All Files|*.*");
    comdial.DefaultExt = QStringLiteral("txt");

    prompt.file(QStringLiteral("/srv/reports/june"));
    comdial.ShowSave();
    EXPECT_EQ(comdial.FileName, QStringLiteral("/srv/reports/june.txt"));
    // The extension given with its dot gives one dot.
    comdial.DefaultExt = QStringLiteral(".txt");
    prompt.file(QStringLiteral("/srv/reports/july"));
    comdial.ShowSave();
    EXPECT_EQ(comdial.FileName, QStringLiteral("/srv/reports/july.txt"));
    comdial.DefaultExt = QStringLiteral("txt");
    prompt.asked.removeLast();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked[0], QStringLiteral("Export Report|/srv/reports/sent.txt|Text Files (*.txt) (*.txt *.log);;"
                                              "All Files (*.*)"));

    // An open keeps the name as chosen; a cancel keeps the name as it was.
    prompt.file(QStringLiteral("/srv/reports/old.csv")).file(QString());
    comdial.ShowOpen();
    EXPECT_EQ(comdial.FileName, QStringLiteral("/srv/reports/old.csv"));
    comdial.ShowOpen();
    EXPECT_EQ(comdial.FileName, QStringLiteral("/srv/reports/old.csv"));

    comdial.CancelError = true;
    prompt.file(QString()).file(QString());
    for (auto show : {&ZlCommonDialog::ShowOpen, &ZlCommonDialog::ShowSave}) {
        try {
            (comdial.*show)();
            ADD_FAILURE() << "a cancel with CancelError set must raise";
        } catch (const ZlError& e) {
            EXPECT_EQ(e.number, 32755);
        }
    }
    EXPECT_TRUE(prompt.drained());
}

TEST(CommonDialog, PrinterDialogAsAWaitedForWindow)
{
    RecordingPrompt prompt;
    ZlCommonDialog comdial;
    // The title a file dialog left on the object is not the printer's.
    comdial.DialogTitle = QStringLiteral("Save Report To");
    QString title;
    prompt.onWindow(QStringLiteral("comdial_printer"), [&](QWidget& w) {
        title = w.windowTitle();
        static_cast<QDialog&>(w).reject();
    });
    comdial.ShowPrinter();
    EXPECT_EQ(title, QStringLiteral("Print"));
    EXPECT_TRUE(comdial.PrinterName.isEmpty());

    comdial.CancelError = true;
    prompt.onWindow(QStringLiteral("comdial_printer"), [](QWidget& w) { static_cast<QDialog&>(w).reject(); });
    EXPECT_THROW(comdial.ShowPrinter(), ZlError);
    EXPECT_EQ(prompt.windows, (QStringList{"comdial_printer", "comdial_printer"}));
    EXPECT_TRUE(prompt.drained());
}

}  // namespace
