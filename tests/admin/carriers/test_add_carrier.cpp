// The Add Carrier page: what it shows on opening, what each protocol stores
// (record, template lines, tree node), the name and host checks, the field
// rules, and Apply by Enter or by the closing question.
#include "CarrierFixture.h"
#include "support/WholeCharacterCuts.h"

#include "admin/carriers/add_carrier.h"

using zladmin::carriers::add_carrier;

namespace {

class AddCarrierTest : public CarrierFixtureInUse {
protected:
    void SetUp() override
    {
        CarrierFixtureInUse::SetUp();
        if (HasFatalFailure())
            return;
        start();
        if (HasFatalFailure())
            return;
        page = open<add_carrier>(QStringLiteral("add_carrier"));
        ASSERT_NE(page, nullptr);
    }
    // Name typed, Apply by Enter from the name field.
    void apply(const QString& name)
    {
        type(page->fcarrier, name);
        press(Qt::Key_Return);
    }
    add_carrier* page = nullptr;
};

TEST_P(AddCarrierTest, OpensOnAwsSnsWithNothingPending)
{
    EXPECT_EQ(page->lstProtocol.Text(), QStringLiteral("AwsSns"));
    EXPECT_EQ(page->Baud.Text(), QStringLiteral("443"));
    EXPECT_EQ(page->Baud.ListCount(), 0);
    EXPECT_EQ(page->fmaxchars.text(), QStringLiteral("240"));
    EXPECT_EQ(page->Parity.Text() + page->DataBits.Text() + page->StopBits.Text(), QStringLiteral("Even71"));
    EXPECT_EQ(page->finit_string.Text(), QString());
    EXPECT_EQ(page->finit_string.ListCount(), 11);
    EXPECT_EQ(page->fwait_string.text(), QStringLiteral(",,@"));
    EXPECT_FALSE(page->fwait_string.isEnabled());
    EXPECT_FALSE(page->update.isEnabled());
    EXPECT_EQ(page->lblPhone_Number.text(), QStringLiteral("Host"));
    EXPECT_FALSE(page->Parity.isVisible());
    screenshot(page, QStringLiteral("add_carrier"));
    // Nothing pending: closing asks nothing (the prompt fails on any box).
    EXPECT_TRUE(page->Unload());
    EXPECT_TRUE(prompt->boxes.isEmpty());
}

// The line-setting lists take letters only: their digit entries are picked
// with the mouse or the arrows, never by typing.
TEST_P(AddCarrierTest, TheLineSettingListsTakeLettersOnly)
{
    pick(page->lstProtocol, QStringLiteral("TAP"));
    page->update.setEnabled(false);
    mdlZLAdmin::ChangesMade = false;
    page->DataBits.setFocus();
    press(Qt::Key_8);
    page->StopBits.setFocus();
    press(Qt::Key_2);
    press(Qt::Key_Period);
    EXPECT_EQ(page->DataBits.Text() + page->StopBits.Text(), QStringLiteral("71"));
    EXPECT_FALSE(page->update.isEnabled() || mdlZLAdmin::ChangesMade);
    page->Parity.setFocus();
    press(Qt::Key_X);
    EXPECT_EQ(page->Parity.Text(), QStringLiteral("Even"));
    press(Qt::Key_N);
    EXPECT_EQ(page->Parity.Text(), QStringLiteral("None"));
    EXPECT_TRUE(page->update.isEnabled() && mdlZLAdmin::ChangesMade);
}

TEST_P(AddCarrierTest, EachProtocolStoresItsColumnsTemplateAndTag)
{
    const QString strip = QStringLiteral("StripNonPrintable = True\r\n");
    const QString none = QStringLiteral("SubjectSearchLength = 0\r\n");
    const struct {
        const char* protocol;
        const char* phone;  // typed into the field, hidden or not
        const char* baud;   // "" keeps the default
        const char* parity;
        const char* stopBits;
        const char* init;
        const char* wait;
        const char* dialType;
        const char* storedPhone;
        const char* modem;
        const char* storedInit;
        const char* maxchars;
        QString settings;
        const char* tag;
    } cases[] = {
        {"TAP", "5551234", "", "", "", "ATZ", "", "tap", "5551234", "1200,e,7,1", "ATZ", "240", strip + none, "tap"},
        {"RawSerial", "5551234", "", "", "1.5", "", "", "ser", "5551234", "9600,n,8,1.5", "", "1024",
         QStringLiteral("SubjectDefault =\r\n"), "ser"},
        {"TONE", "", "2400", "Odd", "", "ATX", "  W9  ", "tone-W9", "", "2400,n,8,1", "ATX", "10",
         strip + QStringLiteral("StripAlpha = True\r\n") + none, "tone"},
        {"TONE", "", "", "", "", "", "", "tone-", "", "1200,n,8,1", "", "10",
         strip + QStringLiteral("StripAlpha = True\r\n") + none, "tone"},
        {"SMTP", "example.test", "587 STARTTLS", "", "", "ATZ", "", "eml", "example.test", "587 STARTTLS", "", "240",
         QStringLiteral("SubjectDelimiter = \\013\\010|\\013|\\010\r\nSubjectSearchLength = 40\r\n"
                        "SubjectDefault = Text Message\r\n"),
         "eml"},
        {"FAXSrv", "fax.example.test", "", "", "", "", "", "fxs", "fax.example.test", "", "", "6000", none, "fxs"},
        {"GSM-AT", "5551234", "", "", "", "AT", "", "gsm", "", "1200,n,8,1.5", "AT", "160",
         strip + QStringLiteral("InterMessageDelay = 1500\r\n") + none, "gsm"},
        {"WCTP", " wctp.example.test ", "", "", "", "", "", "wct", "wctp.example.test", "80", "", "999",
         QStringLiteral("WctpBase64Encode = True\r\n") + none, "wct"},
        {"FAX", "x", "", "", "", "AT+FCLASS", "", "fax", "", "2", "AT+FCLASS", "6000", none, "fax"},
        {"File", "/var/spool/out", "", "", "", "", "", "fil", "/var/spool/out", ".asc", "", "1024", none, "fil"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        const QString name = QStringLiteral("c%1").arg(++n);
        pick(page->lstProtocol, QLatin1String(c.protocol));
        page->fphone_number.setText(QLatin1String(c.phone));
        if (*c.baud)
            page->Baud.setText(QLatin1String(c.baud));
        if (*c.parity)
            page->Parity.setText(QLatin1String(c.parity));
        if (*c.stopBits)
            page->StopBits.setText(QLatin1String(c.stopBits));
        page->finit_string.setText(QLatin1String(c.init));
        page->fwait_string.setText(QLatin1String(c.wait));
        apply(name);
        const auto row = carrierRow(name);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row["dial_type"], QLatin1String(c.dialType));
        EXPECT_EQ(row["phone_number"], QLatin1String(c.storedPhone));
        EXPECT_EQ(row["modem_settings"], QLatin1String(c.modem));
        EXPECT_EQ(row["init_string"], QLatin1String(c.storedInit));
        EXPECT_EQ(row["maxchars"], QLatin1String(c.maxchars));
        EXPECT_EQ(row["priority"], QStringLiteral("100"));
        EXPECT_EQ(row["retries"] + row["last_dialer"] + row["message_limit"] + row["max_pin_length"] + row["pulse"] +
                      row["relay_mail"],
                  QStringLiteral("000000"));
        EXPECT_EQ(row["failover"] + row["username"] + row["password"] + row["relay_server"], QString());
        EXPECT_EQ(templateSettings(name), c.settings);
        const QString key = QStringLiteral("carrier_") + name;
        EXPECT_EQ(form->tree.Tag(key), QLatin1String(c.tag));
        EXPECT_EQ(form->tree.SelectedItem(), key);
        EXPECT_TRUE(form->tree.Bold(key));
        EXPECT_EQ(childTexts(key), (QStringList{QStringLiteral("Settings"), QStringLiteral("Advanced"),
                                                QStringLiteral("Template")}));
        // Emptied for the next carrier, nothing pending.
        EXPECT_EQ(page->fmaxchars.text(), QStringLiteral("240"));
        EXPECT_EQ(page->fcarrier.text() + page->fphone_number.text() + page->finit_string.Text(), QString());
        EXPECT_FALSE(page->update.isEnabled());
        EXPECT_FALSE(mdlZLAdmin::ChangesMade);
    }
    EXPECT_EQ(auditRows().filter(QStringLiteral("|Created|")).size(), n);
    EXPECT_FALSE(form->tree.Bold(QStringLiteral("carrier_c1")));
}

TEST_P(AddCarrierTest, NameChecksRefuseWithoutWriting)
{
    carrier(QStringLiteral("taken"), QStringLiteral("tap"));
    form->tree.Add(QStringLiteral("carriers"), ZlTree::tvwChild, QStringLiteral("carrier_x_settings"));
    const int carriersBefore = count(QStringLiteral("carriers"));
    const int templatesBefore = count(QStringLiteral("templates"));
    const struct {
        QString typed;
        QString title;
        QString fieldAfter;
        bool audited;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("Invalid Entry"), QString(), false},
        {QStringLiteral("o'neil x"), QStringLiteral("BAD CARRIER"), QStringLiteral("o,neil x"), false},
        {QStringLiteral("a b'c"), QStringLiteral("BAD CARRIER"), QStringLiteral("a b'c"), false},
        {QStringLiteral("Zoë"), QStringLiteral("BAD CARRIER"), QStringLiteral("Zoë"), false},
        {QStringLiteral("50%"), QStringLiteral("BAD CARRIER"), QStringLiteral("50%"), false},
        {QStringLiteral("TAKEN"), QStringLiteral("Duplicate Name"), QStringLiteral("TAKEN"), false},
        {QStringLiteral("x"), QStringLiteral("Invalid Carrier"), QStringLiteral("x"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const int audits = int(auditRows().size());
        prompt->answer(c.title, ZlAnswer::OK);
        page->fphone_number.setText(QStringLiteral("host"));
        apply(c.typed);
        ASSERT_FALSE(prompt->boxes.isEmpty());
        EXPECT_EQ(prompt->boxes.last().title, c.title);
        EXPECT_EQ(page->fcarrier.text(), c.fieldAfter);
        EXPECT_TRUE(page->update.isEnabled());
        EXPECT_EQ(int(auditRows().size()) - audits, c.audited ? 1 : 0);
    }
    EXPECT_EQ(count(QStringLiteral("carriers")), carriersBefore);
    EXPECT_EQ(count(QStringLiteral("templates")), templatesBefore);
    EXPECT_FALSE(form->tree.Exists(QStringLiteral("carrier_x")));
    EXPECT_TRUE(prompt->drained());

    // 40 characters of every allowed kind pass; blanks around a name go.
    const QString full = QStringLiteral("Az09-._~") + QString(32, QLatin1Char('k'));
    page->fphone_number.setText(QStringLiteral("host"));
    apply(full);
    EXPECT_FALSE(carrierRow(full).isEmpty());
    EXPECT_TRUE(form->tree.Exists(QStringLiteral("carrier_") + full));
    page->fphone_number.setText(QStringLiteral("host"));
    apply(QStringLiteral("  spaced  "));
    EXPECT_EQ(carrierRow(QStringLiteral("spaced")).value("carrier"), QStringLiteral("spaced"));
    EXPECT_EQ(form->tree.Text(QStringLiteral("carrier_spaced")), QStringLiteral("spaced"));
}

TEST_P(AddCarrierTest, EnterFromAnUnleftFieldStillHoldsTheLimits)
{
    pick(page->lstProtocol, QStringLiteral("TAP"));
    page->fphone_number.setText(QString(300, QLatin1Char('5')));
    page->fmaxchars.setText(QStringLiteral("99999"));
    type(page->finit_string, QString(200, QLatin1Char('A')));
    page->fcarrier.setText(QString(200, QLatin1Char('n')));
    press(Qt::Key_Return);
    const auto row = carrierRow(QString(40, QLatin1Char('n')));
    ASSERT_FALSE(row.isEmpty()) << "no row";
    EXPECT_EQ(row["phone_number"].size(), 250);
    EXPECT_EQ(row["init_string"].size(), 80);
    EXPECT_EQ(row["maxchars"], QStringLiteral("16000"));
}

// A column's width counts characters as a reader sees them: an emoji (two
// UTF-16 units) at the last place stays whole, and a letter whose mark
// would fall past the width goes with its mark, whether the field is left
// or Apply comes by Enter from a field never left.
TEST_P(AddCarrierTest, CutsToTheColumnsKeepEveryCharacterWhole)
{
    const struct {
        const char* protocol;  // one whose panel shows the field
        QWidget* field;
        const char* column;  // "" for the name, which the carrier's key rule keeps ASCII
        const char* storedAs;  // what the column holds before the text
        int width;
    } fields[] = {{"TONE", &page->fcarrier, "", "", 40},
                  {"TAP", &page->fphone_number, "phone_number", "", 250},
                  {"TAP", &page->finit_string, "init_string", "", 80},
                  {"TONE", &page->fwait_string, "dial_type", "tone-", 35}};
    const auto shown = [](QWidget* field) {
        auto* line = qobject_cast<QLineEdit*>(field);
        return line ? line->text() : static_cast<ZlComboBox*>(field)->Text();
    };
    int n = 0;
    for (const auto& f : fields) {
        for (const WholeCharacterCut& t : WholeCharacterCuts(f.width)) {
            SCOPED_TRACE(f.field->objectName().toStdString() + " " + t.typed.right(3).toStdString());
            pick(page->lstProtocol, QLatin1String(f.protocol));
            type(*f.field, t.typed);
            press(Qt::Key_Tab);
            EXPECT_EQ(shown(f.field), t.kept);
            if (!*f.column)
                continue;
            // Stored by Enter from the field itself, which was never left.
            const QString name = QStringLiteral("cut%1").arg(++n);
            type(page->fcarrier, name);
            type(*f.field, t.typed);
            press(Qt::Key_Return);
            EXPECT_EQ(carrierRow(name).value(QLatin1String(f.column)), QLatin1String(f.storedAs) + t.kept);
        }
    }
}

TEST_P(AddCarrierTest, HostQuestionOnlyForHostProtocols)
{
    pick(page->lstProtocol, QStringLiteral("WCTP"));
    prompt->answer(QStringLiteral("Warning"), ZlAnswer::No);
    apply(QStringLiteral("w1"));
    EXPECT_TRUE(carrierRow(QStringLiteral("w1")).isEmpty());
    EXPECT_EQ(page->fcarrier.text(), QStringLiteral("w1"));
    prompt->answer(QStringLiteral("Warning"), ZlAnswer::Yes);
    press(Qt::Key_Return);
    EXPECT_EQ(carrierRow(QStringLiteral("w1")).value("phone_number", QStringLiteral("<none>")), QString());
    // Blanks are no empty field: no question, stored empty.
    page->fphone_number.setText(QStringLiteral("   "));
    apply(QStringLiteral("w2"));
    EXPECT_EQ(carrierRow(QStringLiteral("w2")).value("phone_number", QStringLiteral("<none>")), QString());
    for (const char* p : {"SMTP", "File"}) {
        pick(page->lstProtocol, QLatin1String(p));
        apply(QString::fromLatin1(p).toLower() + QStringLiteral("1"));
        EXPECT_FALSE(carrierRow(QString::fromLatin1(p).toLower() + QStringLiteral("1")).isEmpty());
    }
    EXPECT_EQ(prompt->boxes.size(), 2);
}

TEST_P(AddCarrierTest, FieldRulesOnLeavingAndLetters)
{
    const struct {
        const char* protocol;
        QWidget* field;
        QString typed;
        QString after;
    } cases[] = {
        {"SMTP", &page->Baud, QStringLiteral("70000"), QStringLiteral("65535")},
        {"SMTP", &page->Baud, QStringLiteral("65535"), QStringLiteral("65535")},
        {"SMTP", &page->Baud, QStringLiteral("-1"), QStringLiteral("-1")},
        {"SMTP", &page->Baud, QStringLiteral("port"), QStringLiteral("port")},
        {"TAP", &page->Baud, QStringLiteral("115200"), QStringLiteral("115200")},
        {"TAP", &page->fmaxchars, QString(), QStringLiteral("10")},
        {"TAP", &page->fmaxchars, QStringLiteral("9.5"), QStringLiteral("10")},
        {"TAP", &page->fmaxchars, QStringLiteral("-5"), QStringLiteral("10")},
        {"TAP", &page->fmaxchars, QStringLiteral("16000.5"), QStringLiteral("16000")},
        {"TAP", &page->fmaxchars, QStringLiteral("20abc"), QStringLiteral("20abc")},
        {"TAP", &page->fcarrier, QStringLiteral(" ") + QString(40, QLatin1Char('q')), QString(39, QLatin1Char('q'))},
        {"TONE", &page->fwait_string, QString(50, QLatin1Char(',')), QString(35, QLatin1Char(','))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        pick(page->lstProtocol, QLatin1String(c.protocol));
        type(*c.field, c.typed);
        press(Qt::Key_Tab);
        auto* line = qobject_cast<QLineEdit*>(c.field);
        EXPECT_EQ(line ? line->text() : static_cast<ZlComboBox*>(c.field)->Text(), c.after);
    }

    // Letters walk the protocols with that initial and apply each one.
    pick(page->lstProtocol, QStringLiteral("SNPP"));
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T);
        seen << page->lstProtocol.Text();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("TAP"), QStringLiteral("TAP-IP"), QStringLiteral("TONE"),
                                 QStringLiteral("TAP")}));
    EXPECT_TRUE(page->Parity.isVisible());
    // After an Apply, typing a port alone enables nothing; a pick does.
    apply(QStringLiteral("t1"));
    ASSERT_FALSE(page->update.isEnabled());
    pick(page->lstProtocol, QStringLiteral("SMTP"));
    mdlZLAdmin::ChangesMade = false;
    page->update.setEnabled(false);
    type(page->Baud, QStringLiteral("26"));
    EXPECT_FALSE(page->update.isEnabled());
    EXPECT_FALSE(mdlZLAdmin::ChangesMade);
    page->Baud.setListIndex(3);
    EXPECT_TRUE(page->update.isEnabled());
    EXPECT_EQ(page->Baud.Text(), QStringLiteral("587 STARTTLS"));
}

TEST_P(AddCarrierTest, ClosingWithChangesAsksAndYesApplies)
{
    pick(page->lstProtocol, QStringLiteral("SNPP"));
    page->fphone_number.setText(QStringLiteral("snpp.example.test"));
    page->fcarrier.setText(QStringLiteral("kept"));
    prompt->answer(QStringLiteral("Changes Not Saved"), ZlAnswer::Yes);
    form->ShowPanel(QStringLiteral("about_form"));
    EXPECT_EQ(carrierRow(QStringLiteral("kept")).value("dial_type"), QStringLiteral("snp"));
    EXPECT_TRUE(prompt->drained());
}

ZL_DB_ENGINES(AddCarrierTest);

}  // namespace
