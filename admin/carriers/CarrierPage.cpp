/*
 * Drives the carrier form shared by an Add and an Edit page, with edit_ choosing between their
 * rules. The constructor names and places the controls and then connects the signals; FillLists
 * and FillInitStrings supply the choices. Picking a protocol runs lstProtocol_Click, which puts
 * the protocol's defaults in the fields and calls ApplyPanel to show just the rows that protocol
 * uses. Edits reach MarkChanged, which enables Apply and sets the shared mdlZLAdmin::ChangesMade
 * flag, while the width and range rules run when a field loses focus. RunFocusedRule and
 * CutToWidths apply those rules without waiting for the focus to move.
 */
#include "admin/carriers/CarrierPage.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/text/VbValue.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QFocusEvent>
#include <QSignalBlocker>

namespace zladmin::carriers {

namespace {

// The widths of the carrier record's texts, in characters.
constexpr int CarrierWidth = 40;
constexpr int PhoneWidth = 250;
constexpr int InitWidth = 80;
constexpr int WaitWidth = 35;

// The arrangeable fields, in the order of the panels' rows.
enum Field { Phone, BaudField, ParityField, DataBitsField, StopBitsField, Init, MaxChars, Wait, FieldCount };

// One visible row of a panel. The caption is read for Phone and BaudField alone, because those two
// controls change meaning between protocols; other rows leave it empty and keep the label text set
// in the constructor.
struct PanelRow {
    Field field;
    const char* caption;  // for Phone and Baud: the caption the panel gives the label
};

// What one panel shows and how large the form becomes, in twips. The add and edit values are
// separate because the two pages differ in height and in where the Apply button sits.
struct PanelLayout {
    Panel panel;
    QVector<PanelRow> rows;
    int addHeight, addApplyLeft, addApplyTop;
    int editHeight, editApplyLeft, editApplyTop;
};

// The order of the rows is both the order on screen and the tab order. A field left out of a
// panel's rows is hidden and disabled by ApplyPanel, so adding a field to a protocol means adding
// a row here and making room in the heights and Apply positions.
const QVector<PanelLayout>& Layouts()
{
    static const QVector<PanelLayout> layouts{
        {Panel::Email, {{Phone, "Carrier Domain"}, {BaudField, "Port"}, {MaxChars, ""}}, 3000, 1200, 2200, 2600, 1200,
         2160},
        {Panel::SNPP, {{Phone, "Host"}, {BaudField, "Port"}, {MaxChars, ""}}, 3000, 1200, 2200, 3000, 1200, 2300},
        {Panel::TCP, {{Phone, "Host"}, {BaudField, "Port"}, {Init, ""}, {MaxChars, ""}}, 3360, 1200, 2560, 3360, 1200,
         2660},
        {Panel::GSMIP, {{Phone, "Host"}, {BaudField, "Port"}, {Init, ""}, {MaxChars, ""}}, 3480, 1200, 2560, 3360,
         1200, 2660},
        {Panel::File, {{Phone, "File Path"}, {BaudField, "Extension"}, {MaxChars, ""}}, 3000, 1200, 2200, 3000, 1200,
         2300},
        {Panel::FaxSrv, {{Phone, "Server"}, {MaxChars, ""}}, 3000, 1320, 2000, 3000, 1320, 2400},
        {Panel::Fax, {{Init, ""}, {BaudField, "Fax Class"}, {MaxChars, ""}}, 3000, 1320, 2000, 3000, 1320, 2400},
        {Panel::TONE, {{BaudField, "Baud Rate"}, {Init, ""}, {MaxChars, ""}, {Wait, ""}}, 3300, 1320, 2600, 3300, 1320,
         2300},
        {Panel::GSM,
         {{BaudField, "Baud Rate"}, {ParityField, ""}, {DataBitsField, ""}, {StopBitsField, ""}, {Init, ""},
          {MaxChars, ""}},
         4000, 1200, 3200, 4000, 1200, 3600},
        {Panel::TAP,
         {{Phone, "Phone Number"},
          {BaudField, "Baud Rate"},
          {ParityField, ""},
          {DataBitsField, ""},
          {StopBitsField, ""},
          {Init, ""},
          {MaxChars, ""}},
         4000, 1200, 3600, 4000, 1200, 3600},
    };
    return layouts;
}

}  // namespace

CarrierPage::CarrierPage(const QString& formName, QWidget* parent, bool editPage)
    : ZlForm(formName, parent), edit_(editPage)
{
    const struct {
        QLabel* label;
        const char* name;
        const char* caption;
    } labels[] = {
        {&lblCarrier, "lblCarrier", "Carrier"},           {&lblProtocol, "lblProtocol", "Protocol"},
        {&lblPhone_Number, "lblPhone_Number", "Phone Number"}, {&lblbaud, "lblbaud", "Baud Rate"},
        {&lblParity, "lblParity", "Parity"},              {&lblDataBits, "lblDataBits", "Data Bits"},
        {&lblStopBits, "lblStopBits", "Stop Bits"},       {&lblInit_String, "lblInit_String", "Init String"},
        {&lblMaxChars, "lblMaxChars", "Max Chars"},       {&lblWait_String, "lblWait_String", "Wait String"},
    };
    // The controls are members that also become children of the form. Members are destroyed before
    // the QWidget base, and each one leaves its parent as it goes, so the form does not delete
    // them again.
    for (const auto& l : labels) {
        l.label->setParent(this);
        l.label->setObjectName(QLatin1String(l.name));
        l.label->setText(QLatin1String(l.caption));
    }
    const struct {
        QWidget* field;
        const char* name;
    } fields[] = {{&fcarrier, "fcarrier"},     {&lstProtocol, "lstProtocol"},   {&fphone_number, "fphone_number"},
                  {&Baud, "Baud"},             {&Parity, "Parity"},             {&DataBits, "DataBits"},
                  {&StopBits, "StopBits"},     {&finit_string, "finit_string"}, {&fmaxchars, "fmaxchars"},
                  {&fwait_string, "fwait_string"}, {&update, "update"}};
    for (const auto& f : fields) {
        f.field->setParent(this);
        f.field->setObjectName(QLatin1String(f.name));
    }
    update.setText(QStringLiteral("Apply"));
    setDefaultButton(&update);
    // Placing comes before WireRules, so nothing done while the form is being built counts as an
    // edit.
    PlaceControls();
    WireRules();
}

// The arrangement before any panel (the Edit page's one column); a panel
// moves the arrangeable rows from here.
void CarrierPage::PlaceControls()
{
    resize(ZlTwips::Size(4425, 6765));
    const int fieldWidth = 2295;
    PlaceTwips(lblCarrier, 0, 0, 1095, 255);
    PlaceTwips(fcarrier, 1200, 0, fieldWidth, 285);
    PlaceTwips(lblProtocol, 0, 360, 1095, 255);
    PlaceTwips(lstProtocol, 1200, 360, fieldWidth, 315);
    // The tops run from 720 in steps of 360, the same grid ApplyPanel computes, so a field keeps
    // its width and left edge when a panel moves it to another row.
    const struct {
        QLabel* label;
        QWidget* field;
        int top, width, height;
    } column[] = {
        {&lblPhone_Number, &fphone_number, 720, fieldWidth, 285}, {&lblbaud, &Baud, 1080, 1335, 315},
        {&lblParity, &Parity, 1440, 1335, 315},                   {&lblDataBits, &DataBits, 1800, 1335, 315},
        {&lblStopBits, &StopBits, 2160, 1335, 315},               {&lblInit_String, &finit_string, 2520, fieldWidth,
                                                                   edit_ ? 315 : 285},
        {&lblMaxChars, &fmaxchars, 2880, 615, 285},
    };
    for (const auto& c : column) {
        PlaceTwips(*c.label, 0, c.top, 1095, 255);
        PlaceTwips(*c.field, 1200, c.top, c.width, c.height);
    }
    PlaceTwips(lblWait_String, 0, 4800, edit_ ? 1215 : 1095, 255);
    PlaceTwips(fwait_string, 1320, 4800, edit_ ? 2175 : 2295, 285);
    PlaceTwips(update, 1200, 5400, 1095, 375);
}

// Rearranges the form for one panel. A panel without a layout changes nothing, and the texts of
// hidden fields are left as they are.
void CarrierPage::ApplyPanel(Panel panel)
{
    const PanelLayout* layout = nullptr;
    for (const PanelLayout& l : Layouts())
        if (l.panel == panel)
            layout = &l;
    if (!layout)
        return;
    // Both arrays are indexed by Field, so their order has to match the enum; a new field needs an
    // entry in each.
    QLabel* labels[FieldCount] = {&lblPhone_Number, &lblbaud,        &lblParity,   &lblDataBits,
                                  &lblStopBits,     &lblInit_String, &lblMaxChars, &lblWait_String};
    QWidget* fields[FieldCount] = {&fphone_number, &Baud, &Parity, &DataBits, &StopBits, &finit_string, &fmaxchars,
                                   &fwait_string};
    resize(ZlTwips::Size(3525, edit_ ? layout->editHeight : layout->addHeight));
    mdlZLAdmin::center_on_form(this);
    bool shown[FieldCount] = {};
    QWidget* previous = &lstProtocol;
    setTabOrder(&fcarrier, &lstProtocol);
    // Rows close up whatever fields they hold. For Panel::Email the phone field lands at 720, the
    // baud field at 1080 and Max Chars at 1440, although Max Chars starts at 2880 in the full
    // column.
    for (int row = 0; row < layout->rows.size(); ++row) {
        const PanelRow& r = layout->rows[row];
        const int top = 720 + 360 * row;
        if (r.field == Phone || r.field == BaudField)
            labels[r.field]->setText(QLatin1String(r.caption));
        labels[r.field]->move(0, ZlTwips::ToPixelsY(top));
        fields[r.field]->move(fields[r.field]->x(), ZlTwips::ToPixelsY(top));
        // PlaceControls puts the wait field at 1320, to the right of the other fields; as a panel
        // row it is pulled back to 1200 to line up with them.
        if (r.field == Wait)
            fields[r.field]->move(ZlTwips::Point(1200, top));
        labels[r.field]->setVisible(true);
        fields[r.field]->setVisible(true);
        fields[r.field]->setEnabled(true);
        shown[r.field] = true;
        // Each field is chained after the one before it, so the Tab key goes from carrier to
        // protocol, down the visible rows and at last to Apply.
        setTabOrder(previous, fields[r.field]);
        previous = fields[r.field];
    }
    // Hidden fields are disabled too, and a later panel that lists them enables them again in the
    // loop above.
    for (int f = 0; f < FieldCount; ++f) {
        if (shown[f])
            continue;
        labels[f]->setVisible(false);
        fields[f]->setVisible(false);
        fields[f]->setEnabled(false);
    }
    update.move(ZlTwips::Point(edit_ ? layout->editApplyLeft : layout->addApplyLeft,
                               edit_ ? layout->editApplyTop : layout->addApplyTop));
    update.setVisible(true);
    update.setEnabled(true);
    setTabOrder(previous, &update);
}

void CarrierPage::FillLists()
{
    Parity.clear();
    for (const char* p : {"Even", "None", "Odd"})
        Parity.AddItem(QLatin1String(p));
    DataBits.clear();
    for (const char* d : {"7", "8"})
        DataBits.AddItem(QLatin1String(d));
    StopBits.clear();
    for (const char* s : {"1", "1.5", "2"})
        StopBits.AddItem(QLatin1String(s));
    lstProtocol.clear();
    for (const Protocol& p : Protocols())
        lstProtocol.AddItem(p.name);
    // A filled list shows nothing until the page chooses an entry.
    for (ZlComboBox* box : {&Parity, &DataBits, &StopBits, &lstProtocol}) {
        // Signals are blocked here because clearing the choice would otherwise be announced as a
        // change of the list.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(-1);
    }
}

void CarrierPage::FillInitStrings()
{
    // Filling a list is no edit: the text stays and no Change rule runs.
    const QSignalBlocker quiet(finit_string);
    // The text is kept because Qt makes the first item added to an empty combo box the current
    // one, which would replace what the field shows.
    const QString text = finit_string.Text();
    for (const char* s : {"(auto)", "AT&FQ0V1X4&D2N0S37=5\\N0%C0", "AT&F0Q0V1X4&D2&B1&K0&M0&N2",
                          "AT&FQ0V1X4&D2N0+MS=B103,0", "AT&FQ0V1X4&D2+MS=B103,0", "AT&FQ0V1X4&D2N0+MS=V22,0",
                          "AT&FQ0V1X4&D2+MS=V22,0", "AT&FQ0V1X4&D2N0S37=5B0", "AT&FQ0V1X4&D2N0S37=3B16",
                          "AT&FQ0V1X4&D2N0S37=5", "AT&FQ0V1X4&D2"})
        finit_string.AddItem(QLatin1String(s));
    finit_string.setText(text);
}

void CarrierPage::MarkChanged()
{
    update.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

// Applies a protocol's defaults in a fixed order: the baud list, Max Chars, the baud text, the
// line settings and then the panel. A text that names no known protocol returns before anything is
// touched. The fields' own change signals may fire along the way and run MarkChanged.
void CarrierPage::lstProtocol_Click()
{
    const Protocol* p = FindProtocol(lstProtocol.Text());
    if (!p)
        return;
    if (!edit_)
        mdlZLAdmin::ChangesMade = true;
    // The baud field also serves as port, file extension or fax class, so its list is replaced
    // with each protocol unless keepBaud asks for the present entry to stay.
    if (!p->keepBaud) {
        Baud.clear();
        for (const QString& entry : p->baudList)
            Baud.AddItem(entry);
        // Blanked first, so that a protocol whose default is not placed below does not show an
        // entry of the new list as if it had been chosen.
        Baud.setText(QString());
    }
    // The Edit page keeps the stored Max Chars for the protocols whose default
    // is a page size rather than a line limit.
    const bool keepMax = edit_ && ((p->panel == Panel::SNPP && p->name != QLatin1String("TAP-IP")) ||
                                   p->panel == Panel::Fax || p->panel == Panel::FaxSrv);
    if (!keepMax)
        fmaxchars.setText(p->maxChars);
    // On the Edit page a protocol of the File panel gets no default here, so the field stays blank
    // after its list was refilled.
    if (!p->keepBaud && !(edit_ && p->panel == Panel::File))
        Baud.setText(p->baudText);
    // An empty parity or data bits default means the protocol has no say in it, and the present
    // pick stays.
    if (!p->parity.isEmpty())
        SetPick(Parity, p->parity);
    if (!p->dataBits.isEmpty())
        SetPick(DataBits, p->dataBits);
    // Only the Edit page picks a stop bits value for serial protocols; the Add page leaves that
    // list alone.
    if (edit_ && p->lineForm == LineForm::Serial)
        SetPick(StopBits, QStringLiteral("1"));
    // Comes after the values are set, and also enables Apply on both pages.
    ApplyPanel(p->panel);
    if (edit_)
        MarkChanged();
}

void CarrierPage::WireRules()
{
    connect(&lstProtocol, &ZlComboBox::Click, this, &CarrierPage::lstProtocol_Click);
    // On the Edit page a changed carrier name enables Apply without setting ChangesMade; on the
    // Add page it does both.
    connect(&fcarrier, &QLineEdit::textChanged, this, [this] {
        if (edit_)
            update.setEnabled(true);
        else
            MarkChanged();
    });
    for (QLineEdit* f : {&fphone_number, &fmaxchars, &fwait_string})
        connect(f, &QLineEdit::textChanged, this, &CarrierPage::MarkChanged);
    connect(&finit_string, &QComboBox::editTextChanged, this, &CarrierPage::MarkChanged);
    // Typed baud text counts as an edit on the Edit page only. A pick from the list counts on
    // both, through the Click connections below.
    if (edit_)
        connect(&Baud, &QComboBox::editTextChanged, this, &CarrierPage::MarkChanged);
    for (ZlComboBox* box : {&Baud, &Parity, &DataBits, &StopBits, &finit_string})
        connect(box, &ZlComboBox::Click, this, &CarrierPage::MarkChanged);
    // Leaving the carrier field cuts it to 40 characters on both pages. The Add page also trims
    // it, after the cut, so spaces at the front use up part of the 40.
    OnLostFocus(&fcarrier, [this] {
        CutTo(fcarrier, CarrierWidth);
        if (!edit_)
            fcarrier.setText(fcarrier.text().trimmed());
    });
    OnLostFocus(&fphone_number, [this] { CutTo(fphone_number, PhoneWidth); });
    OnLostFocus(&Baud, [this] { PortCheck(); });
    OnLostFocus(&finit_string, [this] {
        if (edit_)
            mdlZLAdmin::ChangesMade = true;
        CutTo(finit_string, InitWidth);
    });
    OnLostFocus(&fwait_string, [this] { CutTo(fwait_string, WaitWidth); });
    OnLostFocus(&fmaxchars, [this] { MaxCharsCheck(); });
}

void CarrierPage::RunFocusedRule()
{
    // The leaving rules are bound to FocusOut; sending one runs the rule of
    // the field in hand without moving the focus.
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* field : std::initializer_list<QWidget*>{&fcarrier, &fphone_number, &Baud, &finit_string,
                                                          &fwait_string, &fmaxchars}) {
        // In an editable combo box the focus sits in the inner line edit, a child of the box, so
        // the parent is compared as well; otherwise Baud and the init string would be missed.
        if (focused == field || (focused && focused->parentWidget() == field)) {
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(field, &out);
        }
    }
}

// Covers the texts whose fields may never have lost the focus. The carrier name is cut here on the
// Add page only; on the Edit page that is left to its leaving rule.
void CarrierPage::CutToWidths()
{
    if (!edit_)
        CutTo(fcarrier, CarrierWidth);
    CutTo(fphone_number, PhoneWidth);
    CutTo(fwait_string, WaitWidth);
    CutTo(finit_string, InitWidth);
}

// The record's widths count characters as a reader sees them: a cut never
// keeps half of an emoji or a letter without its mark.
void CarrierPage::CutTo(QLineEdit& field, int n)
{
    const QString cut = ZlText::CutChars(field.text(), n);
    // Comparing lengths is enough because a cut only shortens the text. Text that fits is not
    // written back, so the cursor stays where it is. Note that n counts characters while size()
    // counts UTF-16 units, so n itself cannot be compared with size().
    if (cut.size() != field.text().size())
        field.setText(cut);
}

void CarrierPage::CutTo(ZlComboBox& box, int n)
{
    const QString cut = ZlText::CutChars(box.Text(), n);
    if (cut.size() != box.Text().size())
        box.setEditText(cut);
}

// Limits the baud field only while it holds a port: 70000 becomes 65535. The protocol test matters
// because a baud rate such as 115200 is above that limit and has to pass unchanged.
void CarrierPage::PortCheck()
{
    // The port protocols are known by their lower-cased list text.
    const QString lower = lstProtocol.Text().toLower();
    bool port = false;
    for (const Protocol& q : Protocols())
        port = port || (q.portField && q.name.toLower() == lower);
    if (port && Val(Baud.Text()) > 65535)
        Baud.setEditText(QStringLiteral("65535"));
}

// Holds Max Chars between 10 and 16000 when the field is left: 20000 becomes 16000 and 5 becomes
// 10. A text whose Val is 0 also ends as 10. A corrected value goes through textChanged, so it
// counts as an edit.
void CarrierPage::MaxCharsCheck()
{
    if (Val(fmaxchars.text()) > 16000)
        fmaxchars.setText(QStringLiteral("16000"));
    if (Val(fmaxchars.text()) < 10)
        fmaxchars.setText(QStringLiteral("10"));
}

}  // namespace zladmin::carriers
