// The TAP, serial and desktop-client interface pages on both engines, opened
// through the tree: the line settings text read back through the serial
// layer's own parser (as zlgserial and zlgtap open their port), ports shown
// as their number, typed ports and bauds that count as a change, the run
// flag cleared while disabled, and the for-everyone question once per change.
#include "admin/PanelFixture.h"

#include "admin/interfaces/edit_dazazuzaz.h"
#include "admin/interfaces/edit_gui.h"
#include "admin/interfaces/edit_vedezo.h"
#include "shared/serial/modCOMM.h"

namespace {

using namespace mdlZLAdmin;
using zladmin::edit_dazazuzaz;
using zladmin::edit_gui;
using zladmin::edit_vedezo;
using zladmin::MainWindow;

const QString Tap = QStringLiteral("Interfaces\\VedEzo\\Settings");
const QString SerialPage = QStringLiteral("Interfaces\\DazAzuzaz\\Settings");

class LinePages : public PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        user(QStringLiteral("alice"), 'r');
        user(QStringLiteral("team"), 'g');
        user(QStringLiteral("viewers"), 'd');
        start();
    }
    QString value(const char* table, const char* column)
    {
        QSqlQuery q(raw(QStringLiteral("reader")));
        q.exec(QStringLiteral("SELECT \"%1\" FROM \"%2\"").arg(QLatin1String(column), QLatin1String(table)));
        if (!q.next())
            return QStringLiteral("(none)");
        return q.value(0).typeId() == QMetaType::Bool ? QString::number(int(q.value(0).toBool()))
                                                      : q.value(0).toString();
    }
    // The service column of every users row, in key order.
    QString services(const char* column)
    {
        QSqlQuery q(raw(QStringLiteral("reader")));
        q.exec(QStringLiteral("SELECT \"%1\" FROM \"users\" ORDER BY \"user\"").arg(QLatin1String(column)));
        QString flags;
        while (q.next())
            flags += q.value(0).toBool() ? QLatin1Char('1') : QLatin1Char('0');
        return flags;
    }
    // The line as the serial layer opens it.
    static QString opened(const QString& settings)
    {
        modCOMM::LineSettings line;
        if (!modCOMM::BuildCommDCB(modCOMM::PortDefinition(settings), line))
            return QStringLiteral("refused");
        return QStringLiteral("%1 %2 %3 %4")
            .arg(line.baud)
            .arg(QLatin1Char(line.parity))
            .arg(line.dataBits)
            .arg(line.stopBits);
    }
};

TEST_P(LinePages, TapPageShowsTheNewDatabaseAndStoresWhatTheLineOpensWith)
{
    edit_vedezo* page = reopen<edit_vedezo>(Tap);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->fvedezo_check.isChecked());
    EXPECT_EQ(page->lstPort.currentText(), QStringLiteral("1"));
    EXPECT_EQ(page->lstBaud.currentText(), QStringLiteral("1200"));
    EXPECT_EQ(page->lstParity.currentText(), QStringLiteral("Even"));
    EXPECT_EQ(page->lstDataBits.currentText(), QStringLiteral("7"));
    EXPECT_EQ(page->lstStopBits.currentText(), QStringLiteral("1"));
    EXPECT_EQ(page->finit.text(), QStringLiteral("ATS0=1"));
    EXPECT_FALSE(page->apply.isEnabled());
    screenshot(MainWindow(), QStringLiteral("edit_vedezo"));

    // Letters pick in the parity list; a digit in the baud list does nothing.
    page->lstParity.setFocus();
    pressKey(Qt::Key_N);
    EXPECT_EQ(page->lstParity.currentText(), QStringLiteral("None"));
    pressKey(Qt::Key_N);
    EXPECT_EQ(page->lstParity.currentText(), QStringLiteral("None"));
    page->lstBaud.setFocus();
    pressKey(Qt::Key_9);
    EXPECT_EQ(page->lstBaud.currentText(), QStringLiteral("1200"));
    page->lstStopBits.setListIndex(1);
    // A typed port is a change of its own, and shown as stored next time.
    retype(page->lstPort, QStringLiteral("20"));
    retype(page->fSender, QStringLiteral("tapin") + QString(40, QLatin1Char('x')));
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(page->fSender.text().size(), 40);
    retype(page->fSender, QStringLiteral("tapin"));
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(value("settings", "vedezo_modem_settings"), QStringLiteral("1200,n,7,1.5"));
    EXPECT_EQ(opened(value("settings", "vedezo_modem_settings")), QStringLiteral("1200 n 7 15"));
    EXPECT_EQ(value("settings", "vedezo_port"), QStringLiteral("20"));
    EXPECT_EQ(value("settings", "vedezo_sender"), QStringLiteral("tapin"));
    EXPECT_EQ(value("control", "vedezo_run"), QStringLiteral("0"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("VedEzo/Settings|Modified|"));
    page = reopen<edit_vedezo>(Tap);
    EXPECT_EQ(page->lstPort.currentText(), QStringLiteral("20"));
    EXPECT_EQ(page->lstStopBits.currentText(), QStringLiteral("1.5"));

    // Typing the port alone is stored too.
    retype(page->lstPort, QStringLiteral("COM"));
    EXPECT_TRUE(page->apply.isEnabled());
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(value("settings", "vedezo_port"), QStringLiteral("0"));
    // An upper-case parity letter shows no parity; Apply writes it empty.
    rawExec(QStringLiteral("UPDATE \"settings\" SET \"vedezo_modem_settings\" = '2400,E,8,2'"));
    page = reopen<edit_vedezo>(Tap);
    EXPECT_EQ(page->lstParity.currentText(), QString());
    page->lstDataBits.setListIndex(0);
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(value("settings", "vedezo_modem_settings"), QStringLiteral("2400,,7,2"));
    // The page has no closing question.
    page->finit.setText(QStringLiteral("direct"));
    open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
    EXPECT_EQ(value("settings", "vedezo_init_string"), QStringLiteral("ATS0=1"));
    EXPECT_TRUE(prompt->drained());
}

TEST_P(LinePages, SerialPageKeepsTypedBaudAndPortsTheListLacks)
{
    edit_dazazuzaz* page = reopen<edit_dazazuzaz>(SerialPage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lstBaud.currentText(), QStringLiteral("9600"));
    EXPECT_EQ(page->lstParity.currentText(), QStringLiteral("None"));
    EXPECT_EQ(page->lstHandshaking.currentText(), QStringLiteral("None"));
    EXPECT_EQ(page->finit.text(), QString());
    screenshot(MainWindow(), QStringLiteral("edit_dazazuzaz"));
    page->lstHandshaking.setFocus();
    pressKey(Qt::Key_R);
    EXPECT_EQ(page->lstHandshaking.currentText(), QStringLiteral("RTS"));
    page->lstStopBits.setFocus();
    pressKey(Qt::Key_2);
    EXPECT_EQ(page->lstStopBits.currentText(), QStringLiteral("1"));
    page->lstParity.setListIndex(0);
    retype(page->lstBaud, QStringLiteral("14400"));
    QTest::mouseClick(&page->apply, Qt::LeftButton);
    EXPECT_EQ(value("settings", "dazazuzaz_settings"), QStringLiteral("14400,e,8,1"));
    EXPECT_EQ(opened(value("settings", "dazazuzaz_settings")), QStringLiteral("14400 e 8 10"));
    EXPECT_EQ(value("settings", "dazazuzaz_flow"), QStringLiteral("3"));
    EXPECT_EQ(auditRows().last(), QStringLiteral("DazAzuzaz/Settings|Modified|"));

    // Ports: 0 shows empty and stays 0; above 16 shows its number (no list
    // position) and is stored again as it was; flows outside 1-3 show none.
    struct Case {
        int stored;
        const char* shown;
    };
    for (const Case c : {Case{0, ""}, Case{7, "7"}, Case{17, "17"}, Case{64, "64"}}) {
        SCOPED_TRACE(c.stored);
        bound(QStringLiteral("UPDATE \"settings\" SET \"dazazuzaz_port\" = ?, \"dazazuzaz_flow\" = ?"), {c.stored, 4});
        page = reopen<edit_dazazuzaz>(SerialPage);
        EXPECT_EQ(page->lstPort.currentText(), QLatin1String(c.shown));
        EXPECT_EQ(page->lstHandshaking.currentText(), QString());
        retype(page->finit, QStringLiteral("AT"));
        pressKey(Qt::Key_Return);
        EXPECT_EQ(value("settings", "dazazuzaz_port"), QString::number(c.stored));
        EXPECT_EQ(value("settings", "dazazuzaz_flow"), QStringLiteral("0"));
    }
    // Leaving with a change asks; No keeps the row, Yes stores it.
    for (const ZlAnswer answer : {ZlAnswer::No, ZlAnswer::Yes}) {
        page = reopen<edit_dazazuzaz>(SerialPage);
        retype(page->finit, QStringLiteral("ATZ"));
        prompt->answer(QStringLiteral("Changes Not Saved"), answer);
        open<ZlForm>(QStringLiteral("Interfaces\\Global\\Status"));
        EXPECT_EQ(value("settings", "dazazuzaz_init_string"),
                  answer == ZlAnswer::Yes ? QStringLiteral("ATZ") : QStringLiteral("AT"));
    }
    EXPECT_TRUE(prompt->drained());
}

TEST_P(LinePages, EnabledBoxesAskForEveryoneOncePerChange)
{
    struct Case {
        QString path;
        const char* service;
        const char* enabledColumn;
        const char* runColumn;  // "" none
        const char* disableTitle;
    };
    const Case cases[] = {
        {Tap, "tap_service", "vedezo_enabled", "vedezo_run", "Disable For Everyone"},
        {SerialPage, "serial_service", "dazazuzaz_enabled", "dazazuzaz_run", "Eisable For Everyone"},
        {QStringLiteral("Interfaces\\GUI Client\\Settings"), "gui_service", "gui_enabled", "", "Disable For Everyone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        rawExec(QStringLiteral("UPDATE \"control\" SET \"vedezo_run\" = TRUE, \"dazazuzaz_run\" = TRUE"));
        auto* page = open<zladmin::SettingsPage>(c.path);
        ASSERT_NE(page, nullptr);
        auto* box = page->findChild<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(box, nullptr);
        auto* apply = page->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
        const bool was = box->isChecked();
        // Twice clicked: back as loaded, nothing to ask.
        box->setFocus();
        box->click();
        box->click();
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Space);
        prompt->answer(was ? QLatin1String(c.disableTitle) : QStringLiteral("Enable For Everyone"), ZlAnswer::No);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(value("settings", c.enabledColumn), was ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(services(c.service), QStringLiteral("000"));
        // No was answered: the next Apply does not ask again.
        if (apply) {
            box->click();
            box->click();
            QTest::keyClick(box, Qt::Key_Return);
        }
        // Back the other way with Yes: every row, groups and display groups too.
        box->click();
        prompt->answer(was ? QStringLiteral("Enable For Everyone") : QLatin1String(c.disableTitle), ZlAnswer::Yes);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(services(c.service), was ? QStringLiteral("111") : QStringLiteral("000"));
        if (*c.runColumn) {
            const bool nowEnabled = was;
            EXPECT_EQ(value("control", c.runColumn), nowEnabled ? QStringLiteral("1") : QStringLiteral("0"));
        }
        box->click();
        prompt->answer(was ? QLatin1String(c.disableTitle) : QStringLiteral("Enable For Everyone"), ZlAnswer::Yes);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(services(c.service), was ? QStringLiteral("000") : QStringLiteral("111"));
        EXPECT_TRUE(prompt->drained());
        if (!*c.runColumn)
            screenshot(MainWindow(), QStringLiteral("edit_gui"));
    }
}

ZL_DB_ENGINES(LinePages);

}  // namespace
