#include "admin/recipients/RecipientPage.h"

#include "admin/recipients/ObjectKeys.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/VbValue.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QSignalBlocker>

namespace zladmin::recipients {

namespace {

void MoveTwips(QWidget& w, int left, int top) { w.move(ZlTwips::Point(left, top)); }

// "!" to "~" without the characters a delivery line or an address list would
// take for its own syntax.
bool IdCharAllowed(QChar c)
{
    const char16_t u = c.unicode();
    if (u < u'!' || u > u'~')
        return false;
    return !QStringLiteral("\"(),:;<>[\\]").contains(c);
}

// A carrier's protocol code is one of codes.
bool CodeIn(const QString& code, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

const QString kLoading = QStringLiteral("Loading...");
const QString kNone = QStringLiteral("(none)");

}  // namespace

RecipientPage::RecipientPage(const QString& formName, QWidget* parent, bool editPage)
    : ZlForm(formName, parent), edit_(editPage)
{
    resize(ZlTwips::Size(editPage ? 9135 : 8730, editPage ? 4500 : 4245));
    PlaceControls(*this, {
        {&Label2, "Label2", "Full Name", 0, 0, 1095, 255},
        {&Label1, "Label1", "Recipient", 0, 360, 1095, 255},
        {&Label11, "Label11", "Enabled Services", 1200, 720, 1575, 255},
        {&lblType, "lblType", "Type", 0, 1560, 855, 255},
        {&Label3, "Label3", "Carrier", 0, 1940, 1095, 255},
        {&lblFailover, "lblFailover", "Failover", 0, 2310, 855, 255},
        {&lblID, "lblID", "ID/PIN", 0, 2760, 1095, 255},
        {&lblPhoneNumber, "lblPhoneNumber", "Phone Num", 4800, 1200, 975, 255},
        {&lblEmailTo, "lblEmailTo", editPage ? "Address" : "ID/PIN", 4800, 2640, 975, 255},
        {&lblMaxChars, "lblMaxChars", "Max Chars", 0, 3000, 855, 255},
    });
    QFont bold = Label11.font();
    bold.setBold(true);
    Label11.setFont(bold);
    PlaceControls(*this, {
        {&ffull_name, "ffull_name", nullptr, 960, 0, 2775, 285},
        {&fuser, "fuser", nullptr, 960, 360, 2775, 285},
        {&fascii, "fascii", nullptr, 240, 960, 975, 255},
        {&fmail, "fmail", nullptr, 1440, 960, 855, 255},
        {&fserial, "fserial", nullptr, 2640, 960, 975, 255},
        {&ftap, "ftap", nullptr, 240, 1200, 975, 255},
        {&fweb, "fweb", nullptr, 1440, 1200, 975, 255},
        {&fgui, "fgui", nullptr, 2640, 1200, 1095, 255},
        {&lstType, "lstType", nullptr, 960, 1560, 2775, 315},
        {&fcarrier, "fcarrier", nullptr, 960, 1940, 2775, 315},
        {&lstFailover, "lstFailover", nullptr, 960, 2310, 2775, 315},
        {&fid, "fid", nullptr, 960, 2700, 2775, 285},
        {&fEmailTo, "fEmailTo", nullptr, 5640, 2640, 2775, 285},
        {&fmaxchars, "fmaxchars", nullptr, 960, 3000, 735, 285},
        {&Command1, "Command1", nullptr, 1440, 3600, 1095, 375},
        {&fCarrierType, "fCarrierType", nullptr, 5880, 360, 2295, 315},
    });
    fCarrierType.setVisible(false);
    fascii.setText(QStringLiteral("RizEdavi"));
    fmail.setText(QStringLiteral("RovErid"));
    fserial.setText(QStringLiteral("DazAzuzaz"));
    ftap.setText(QStringLiteral("VedEzo"));
    fweb.setText(QStringLiteral("ZovEra"));
    fgui.setText(QStringLiteral("GUI Client"));
    Command1.setText(QStringLiteral("Apply"));
    setDefaultButton(&Command1);
    if (editPage)
        fuser.setEnabled(false);
    // The focus order of the page, top to bottom.
    QWidget* order[] = {editPage ? static_cast<QWidget*>(&fuser) : &ffull_name,
                        editPage ? static_cast<QWidget*>(&ffull_name) : &fuser,
                        &fascii, &fmail, &fserial, &ftap, &fweb, &fgui, &lstType, &fcarrier, &lstFailover, &fid,
                        &fEmailTo, &fmaxchars, &Command1};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    tmrFillFailover.setSingleShot(true);
    tmrFillFailover.setInterval(10);
    connect(&tmrFillFailover, &QTimer::timeout, this, &RecipientPage::tmrFillFailover_Timer);
    WireRules();
}

void RecipientPage::FillTypes()
{
    const QSignalBlocker quiet(lstType);
    lstType.clear();
    for (const char* t : {"Ad-Hoc", "Email-Only", "Local", "Multi-Page", "Normal"})
        lstType.AddItem(QLatin1String(t));
    lstType.setText(QStringLiteral("Normal"));
}

void RecipientPage::MarkChanged()
{
    Command1.setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

QString RecipientPage::CarrierCode() const
{
    const int i = fcarrier.ListIndex();
    return i < 0 || i >= fCarrierType.ListCount() ? QString() : fCarrierType.List(i);
}

QString RecipientPage::FailoverValue() const
{
    const QString text = lstFailover.Text();
    return text == kNone || text == kLoading ? QString() : text;
}

// ---- Panels ----------------------------------------------------------------------

void RecipientPage::FollowSwitches()
{
    const QList<VbValue> on = Guarded("recipient panel", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"rizedavi_enabled\", \"roverid_enabled\", \"vedezo_enabled\", "
                           "\"dazazuzaz_enabled\", \"zovera_enabled\", \"gui_enabled\" FROM \"settings\""));
        QList<VbValue> values;
        for (int i = 0; i < 6; ++i)
            values << (rs->Eof() ? VbValue(false) : rs->Fields(i));
        return values;
    });
    QCoreApplication::processEvents();
    QCheckBox* boxes[] = {&fascii, &fmail, &ftap, &fserial, &fweb, &fgui};
    for (int i = 0; i < 6; ++i)
        boxes[i]->setEnabled(on[i].toCBool().value_or(false));
    for (QCheckBox* box : boxes)
        if (!box->isEnabled() && box->isChecked()) {
            box->setChecked(false);
            MarkChanged();  // as a click on the box would
        }
}

void RecipientPage::Panel(bool carrierRows, bool services, Row at2690, Row at3050, int applyLeft, int applyTop,
                          int height)
{
    resize(ZlTwips::Size(3900, height));
    mdlZLAdmin::center_on_form(this);
    const bool readsSwitches = edit_ || services;
    for (QLabel* l : {&lblID, &lblPhoneNumber, &lblEmailTo, &lblMaxChars})
        l->setVisible(l == at2690.label || l == at3050.label);
    for (QWidget* f : std::initializer_list<QWidget*>{&fid, &fEmailTo, &fmaxchars}) {
        const bool shown = f == at2690.field || f == at3050.field;
        f->setVisible(shown);
        f->setEnabled(shown);
    }
    if (at2690.label) {
        MoveTwips(*at2690.label, 0, 2690);
        MoveTwips(*at2690.field, 960, 2690);
    }
    if (at3050.label) {
        MoveTwips(*at3050.label, 0, 3050);
        MoveTwips(*at3050.field, 960, 3050);
    }
    MoveTwips(Command1, applyLeft, applyTop);
    Label3.setVisible(carrierRows);
    lblFailover.setVisible(carrierRows);
    fcarrier.setVisible(carrierRows);
    lstFailover.setVisible(carrierRows);
    fcarrier.setEnabled(carrierRows);
    // The failover list stays disabled while the fill is still to come.
    lstFailover.setEnabled(carrierRows && !tmrFillFailover.isActive() && lstFailover.Text() != kLoading);
    Label11.setVisible(services);
    for (QCheckBox* box : {&fascii, &fmail, &fserial, &ftap, &fweb, &fgui})
        box->setVisible(services);
    Command1.setVisible(true);
    Command1.setEnabled(true);
    if (readsSwitches) {
        FollowSwitches();
    } else {
        for (QCheckBox* box : {&fascii, &fserial, &ftap, &fweb, &fgui})
            box->setEnabled(false);
        fmail.setEnabled(true);
    }
}

void RecipientPage::ShowNormalTAP() { Panel(true, true, {&lblID, &fid}, {&lblMaxChars, &fmaxchars}, 1320, 3500); }
void RecipientPage::ShowNormalHTTP() { ShowNormalTAP(); }
void RecipientPage::ShowNormalTone()
{
    Panel(true, true, {&lblPhoneNumber, &fid}, {&lblMaxChars, &fmaxchars}, 1320, 3500);
}
void RecipientPage::ShowNormalFax() { ShowNormalTone(); }
void RecipientPage::ShowNormalEmail()
{
    Panel(true, true, {&lblEmailTo, &fEmailTo}, {&lblMaxChars, &fmaxchars}, 1320, 3500);
}
void RecipientPage::ShowAdHocTAP() { Panel(true, true, {&lblMaxChars, &fmaxchars}, {}, 1320, 3200); }
void RecipientPage::ShowAdHocHTTP() { ShowAdHocTAP(); }
void RecipientPage::ShowAdHocTone() { ShowAdHocTAP(); }
void RecipientPage::ShowAdHocEmail() { ShowAdHocTAP(); }
void RecipientPage::ShowAdHocFax() { Panel(true, true, {&lblMaxChars, &fmaxchars}, {}, 1320, edit_ ? 3200 : 3300); }
void RecipientPage::ShowMultiPage() { Panel(false, true, {}, {}, 1320, 2500); }
void RecipientPage::ShowEmail()
{
    Panel(false, false, {}, {}, 1400, 3000, edit_ ? 4500 : 5600);
    fcarrier.setEnabled(false);
}

// ---- Type and carrier handlers ------------------------------------------------------

void RecipientPage::ChoosePanel(bool fromTypeHandler)
{
    const QString type = lstType.Text();
    if (type == QLatin1String("Normal") || type == QLatin1String("Ad-Hoc")) {
        const bool normal = type == QLatin1String("Normal");
        const QString code = CarrierCode();
        const auto in = [&](std::initializer_list<const char*> codes) { return CodeIn(code, codes); };
        if (in({"tap", "tip", "ucp", "snp", "wct", "gsm", "gip", "tcp", "ser", "fil", "xmp"}))
            normal ? ShowNormalTAP() : ShowAdHocTAP();
        else if (in({"ton"}))
            normal ? ShowNormalTone() : ShowAdHocTone();
        else if (in({"fax", "fxs"}))
            normal ? ShowNormalFax() : ShowAdHocFax();
        else if (in({"pst", "get", "sns"}))
            normal ? ShowNormalHTTP() : ShowAdHocHTTP();
        else if (in({"eml"}))
            (!normal && fromTypeHandler && !edit_) ? ShowAdHocEmail() : ShowNormalEmail();
        return;
    }
    if (!fromTypeHandler)
        return;
    if (type == QLatin1String("Multi-Page") || type == QLatin1String("Local")) {
        ShowMultiPage();
    } else if (type == QLatin1String("Email-Only")) {
        fmail.setChecked(true);
        ShowEmail();
    }
}

void RecipientPage::lstType_Click()
{
    ChoosePanel(true);
    MarkChanged();
}

void RecipientPage::fcarrier_Click()
{
    MarkChanged();
    ChoosePanel(false);
    MaxCharsFromCarrier(false);
}

// ---- Failover fill ---------------------------------------------------------------------

void RecipientPage::StartFailoverFill()
{
    {
        const QSignalBlocker quiet(lstFailover);
        lstFailover.clear();
        lstFailover.AddItem(kLoading);
        lstFailover.setCurrentIndex(0);
    }
    lstFailover.setEnabled(false);
    tmrFillFailover.start();
}

void RecipientPage::tmrFillFailover_Timer()
{
    tmrFillFailover.stop();
    // The Add command's hourglass on the main window lasts until the list
    // is filled, or until there is no list to fill.
    const auto pointerBack = [] {
        if (MainWindow())
            MainWindow()->unsetCursor();
    };
    // A page already left waits for its deletion: there is nothing to fill.
    if (Unloaded()) {
        pointerBack();
        return;
    }
    treeform* form = MainWindow() ? MainWindow()->tree() : nullptr;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QPointer<RecipientPage> alive(this);
    QCoreApplication::processEvents();
    // The events let run may have ended the page (another node opened, or
    // the deletion of a page left meanwhile).
    if (!alive) {
        QApplication::restoreOverrideCursor();
        pointerBack();
        return;
    }
    if (form)
        form->setEnabled(false);
    {
        const QSignalBlocker quiet(lstFailover);
        QStringList keys{kNone};
        if (form) {
            for (QTreeWidgetItem* branch : {form->RecipientsNode, form->GroupsNode}) {
                if (!branch)
                    continue;
                for (const QString& child : form->tree.ChildKeys(form->tree.Key(branch))) {
                    const QString text = form->tree.Text(child);
                    if (!edit_ || text != fillSkip_)
                        keys << text;
                }
            }
        }
        // One case-blind sorted sequence; "(none)" sorts ahead of letters.
        std::sort(keys.begin(), keys.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        lstFailover.clear();
        lstFailover.addItems(keys);
        QString shown = edit_ && !fillShows_.isEmpty() ? fillShows_ : kNone;
        // A stored failover the tree no longer shows is still what the row holds.
        if (lstFailover.findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            lstFailover.insertItem(0, shown);
        lstFailover.setCurrentIndex(lstFailover.findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
    lstFailover.setEnabled(!lstFailover.isHidden());
    if (form)
        form->setEnabled(true);
    mdlZLAdmin::ChangesMade = false;
    Command1.setEnabled(false);
    QApplication::restoreOverrideCursor();
    pointerBack();
}

// ---- Field rules ---------------------------------------------------------------------------

void RecipientPage::CheckCharacters(QLineEdit& field, const QString& message, bool lenient)
{
    for (const QChar c : field.text()) {
        if (IdCharAllowed(c) || (lenient && (c == QLatin1Char(' ') || c == QLatin1Char('<') || c == QLatin1Char('>'))))
            continue;
        MsgBox(message, ZlButtons::OK, QStringLiteral("BAD DATA"));
        return;
    }
}

void RecipientPage::WireRules()
{
    connect(&lstType, &ZlComboBox::Click, this, &RecipientPage::lstType_Click);
    connect(&fcarrier, &ZlComboBox::Click, this, &RecipientPage::fcarrier_Click);
    connect(&lstFailover, &ZlComboBox::Click, this, &RecipientPage::MarkChanged);
    for (QCheckBox* box : {&fascii, &fmail, &ftap, &fserial, &fweb, &fgui})
        connect(box, &QCheckBox::clicked, this, &RecipientPage::MarkChanged);
    for (QLineEdit* f : {&ffull_name, &fuser, &fid, &fEmailTo, &fmaxchars})
        connect(f, &QLineEdit::textEdited, this, &RecipientPage::MarkChanged);
    OnLostFocus(&fid, [this] {
        if (fid.text().isEmpty())
            return;
        CheckCharacters(fid, QStringLiteral("Invalid character in the ID field. Please Re-enter"), false);
        fid.setText(ZlText::CutChars(fid.text(), 80));
    });
    OnLostFocus(&fEmailTo, [this] {
        if (fEmailTo.text().isEmpty())
            return;
        CheckCharacters(fEmailTo, QStringLiteral("Invalid character in the Email field. Please Re-enter"), edit_);
        fid.setText(ZlText::CutChars(fEmailTo.text(), 80));
    });
    NameAndKeyRules(ffull_name, fuser, edit_);
    OnLostFocus(&fmaxchars, [this] {
        if (Val(fmaxchars.text()) > 16000)
            fmaxchars.setText(QStringLiteral("16000"));
        if (Val(fmaxchars.text()) < 10)
            fmaxchars.setText(QStringLiteral("10"));
    });
}

void RecipientPage::HoldToLimits()
{
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* field : std::initializer_list<QWidget*>{&ffull_name, &fuser, &fid, &fEmailTo, &fmaxchars})
        if (focused == field) {
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(field, &out);
        }
    ffull_name.setText(ZlText::CutChars(ffull_name.text(), 40));
    fuser.setText(ZlText::CutChars(fuser.text(), 40));
    fid.setText(ZlText::CutChars(fid.text(), 80));
    fEmailTo.setText(ZlText::CutChars(fEmailTo.text(), 80));
    const double max = Val(fmaxchars.text());
    if (max > 16000 || max < 10)
        fmaxchars.setText(max > 16000 ? QStringLiteral("16000") : QStringLiteral("10"));
}

bool RecipientPage::AddressAccepted(bool pstGetNeedId)
{
    if (lstType.Text() != QLatin1String("Normal"))
        return true;
    const QString code = CarrierCode();
    const auto in = [&](std::initializer_list<const char*> codes) { return CodeIn(code, codes); };
    const bool idGroup = in({"tap", "tip", "ucp", "snp", "wct", "gsm", "gip", "sns"}) ||
                         (pstGetNeedId && in({"pst", "get"}));
    QString message;
    if (idGroup && fid.text().isEmpty())
        message = QStringLiteral("You must enter an ID/PIN number");
    else if (in({"ton", "fax", "fxs"}) && fid.text().isEmpty())
        message = QStringLiteral("You must enter a phone number");
    if (!message.isEmpty()) {
        mdlZLAdmin::HideWait();
        MsgBox(message, ZlButtons::OK, QStringLiteral("Missing Data"));
        return false;
    }
    if (in({"eml"}) && fEmailTo.text().isEmpty()) {
        MsgBox(QStringLiteral("You must enter a valid ID, phone number, or email address"), ZlButtons::OK,
               QStringLiteral("Missing Data"));
        mdlZLAdmin::HideWait();
        return false;
    }
    return true;
}

}  // namespace zladmin::recipients
