// The road from the pages to a queued message, on both engines: the ASCII
// interface's folder, record and field rules, a lookup pair and a watched
// file all set on the pages as a user does, then the real zlgascii reads two
// records appended to the file as two rows, maps the third through the
// lookup, and ends when the page switches the interface off.
#include "admin/interfaces/InputRoadFixture.h"

#include "admin/interfaces/frmAddAscii.h"
#include "admin/interfaces/frmAddLookup.h"
#include "admin/interfaces/frmAdvAscii.h"
#include "admin/interfaces/edit_rizedavi.h"
#include "admin/interfaces/frmGSRecipient.h"
#include "admin/interfaces/frmGSRecord.h"
#include "admin/interfaces/frmLookup.h"
#include "support/FixtureModes.h"

#include <QProcess>

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_rizedavi;
using zladmin::frmAddAscii;
using zladmin::frmAddLookup;
using zladmin::frmAdvAscii;
using zladmin::frmGSRecipient;
using zladmin::frmGSRecord;
using zladmin::frmLookup;

const QString Polling = QStringLiteral("Interfaces\\RizEdavi\\Settings\\Advanced Polling\\");

class AsciiRoad : public InputRoadFixture {
protected:
    void SetUp() override
    {
        InputRoadFixture::SetUp();
        if (HasFatalFailure())
            return;
        prepareAsciiRun();
        start();
    }
    void TearDown() override
    {
        endProcess(proc);
        InputRoadFixture::TearDown();
    }
    // One dynamic or static field rule set on its page.
    void fieldRule(const char* field, bool isStatic, const QString& value, const QString& start, const QString& end,
                   bool lookup = false)
    {
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        frmGSRecipient* page = open<frmGSRecipient>(Polling + QLatin1String(field));
        ASSERT_NE(page, nullptr) << field;
        (isStatic ? page->optStatic : page->optDynamic).click();
        if (isStatic) {
            retype(page->txtRecipient, value);
        } else {
            retype(page->txtStartPattern, start);
            retype(page->txtStartOffset, QStringLiteral("-999"));
            retype(page->txtEndPattern, end);
            retype(page->txtEndOffset, QStringLiteral("0"));
            if (lookup != page->chkLookup.isChecked())
                page->chkLookup.click();
        }
        QTest::mouseClick(&page->apply, Qt::LeftButton);
        EXPECT_FALSE(page->apply.isEnabled()) << field;
    }
    QProcess proc;
};

TEST_P(AsciiRoad, RecordsAppendedToAWatchedFileBecomeRows)
{
    const QString polled = path(QStringLiteral("P"));
    const QString watched = path(QStringLiteral("W"));
    FixtureModes::Folder(watched);
    // The polled folder, made through the page's question.
    edit_rizedavi* settings = open<edit_rizedavi>(QStringLiteral("Interfaces\\RizEdavi\\Settings"));
    ASSERT_NE(settings, nullptr);
    prompt->answer(QStringLiteral("Invalid Directory"), ZlAnswer::Yes);
    retype(settings->frizedavi_path, polled);
    pressKey(Qt::Key_Tab);
    settings->frizedavi_check.click();
    retype(settings->frizedavi_poll, QStringLiteral("1"));
    prompt->answer(QStringLiteral("Enable For Everyone"), ZlAnswer::No);
    QTest::mouseClick(&settings->apply, Qt::LeftButton);
    // Records end at CR LF; recipient "TO:" to "|", sender the file's, message
    // "MSG:" to the record's end, the recipient through the lookup.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    frmGSRecord* record = open<frmGSRecord>(Polling + QStringLiteral("Record"));
    ASSERT_NE(record, nullptr);
    retype(record->txtStartPattern, QStringLiteral("*"));
    retype(record->txtStartOffset, QStringLiteral("0"));
    retype(record->txtEndPattern, QStringLiteral("\\013\\010"));
    retype(record->txtEndOffset, QStringLiteral("0"));
    QTest::mouseClick(&record->apply, Qt::LeftButton);
    fieldRule("Recipient", false, QString(), QStringLiteral("TO:"), QStringLiteral("|"), true);
    fieldRule("Sender", true, QStringLiteral("*"), QString(), QString());
    fieldRule("Message", false, QString(), QStringLiteral("MSG:"), QStringLiteral("~"));
    // The lookup pair of the recipient rule.
    frmGSRecipient* rule = open<frmGSRecipient>(Polling + QStringLiteral("Recipient"));
    ASSERT_NE(rule, nullptr);
    prompt->onWindow(QStringLiteral("frmLookup"), [&](QWidget& w) {
        auto& d = static_cast<frmLookup&>(w);
        prompt->onWindow(QStringLiteral("frmAddLookup"), [](QWidget& a) {
            auto& add = static_cast<frmAddLookup&>(a);
            add.txtDataIn.setText(QStringLiteral("oncall"));
            add.txtDataOut.setText(QStringLiteral("mary"));
            QTest::mouseClick(&add.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    QTest::mouseClick(&rule->btnLookup, Qt::LeftButton);
    // The watched file: "*" as recipient, a sender with a quote, "Adding",
    // the folder typed without its "/".
    prompt->onWindow(QStringLiteral("frmAdvAscii"), [&](QWidget& w) {
        auto& d = static_cast<frmAdvAscii&>(w);
        prompt->onWindow(QStringLiteral("frmAddAscii"), [&](QWidget& a) {
            auto& add = static_cast<frmAddAscii&>(a);
            ASSERT_TRUE(waitFor([&] { return add.fuser.isEnabled(); }));
            add.ffrom.setText(QStringLiteral("watch'er"));
            add.ffname.setText(QStringLiteral("app*.log"));
            add.lstFileType.setText(QStringLiteral("Adding"));
            add.ffpath.setText(watched);
            QTest::mouseClick(&add.btnApply, Qt::LeftButton);
        });
        QTest::mouseClick(&d.btnAdd, Qt::LeftButton);
        QTest::mouseClick(&d.btnApply, Qt::LeftButton);
    });
    open<ZlForm>(Polling + QStringLiteral("Files"));
    ASSERT_TRUE(prompt->drained());

    const QString app = watched + QStringLiteral("/app1.log");
    writeFile(app, "");
    closeRaw();
    proc.setProcessEnvironment(environment());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(path(QStringLiteral("zlgascii.err")));
    proc.start(program(QStringLiteral("zlgascii")), {});
    ASSERT_TRUE(proc.waitForStarted(5000));
    const auto append = [&](const QByteArray& bytes) {
        QFile f(app);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    };
    // Appended once the interface runs on the page's polled folder.
    ASSERT_TRUE(waitFor(
        [&] { return readFile(path(QStringLiteral("Logs/ZLGAscii.log"))).contains("Base polling folder: " + polled.toUtf8()); },
        30000));
    append("TO:john|MSG:disk full\r\nTO:oncall|MSG:it's 100% hot\r\n");
    ASSERT_TRUE(waitFor([&] { return queuedMessages().size() == 2; }, 30000))
        << queuedMessages().join(' ').toStdString() << "\n"

        << readFile(path(QStringLiteral("Logs/ZLGAscii.log"))).right(3000).toStdString();
    EXPECT_EQ(queuedMessages(), (QStringList{QStringLiteral("john|watch'er|disk full"),
                                       QStringLiteral("mary|watch'er|it's 100% hot")}));

    // Switched off on its page: the run flag cleared, the program ends.
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    settings = open<edit_rizedavi>(QStringLiteral("Interfaces\\RizEdavi\\Settings"));
    settings->frizedavi_check.click();
    prompt->answer(QStringLiteral("Disable For Everyone"), ZlAnswer::No);
    QTest::mouseClick(&settings->apply, Qt::LeftButton);
    EXPECT_TRUE(proc.waitForFinished(30000));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(AsciiRoad);

}  // namespace
