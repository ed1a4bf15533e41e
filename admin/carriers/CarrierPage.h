// The fields the Add and Edit carrier pages share, their ten panels (which
// fields a protocol family shows, where, under which captions, in which tab
// order; places in twips), the protocol defaults a choice puts into them and
// the field rules (Apply and ChangesMade kept up to date, texts cut to their
// columns when left, Max Chars and ports held in range). The two pages differ
// in a few places, named where they are; nothing here fails or asks.
#pragma once

#include "admin/carriers/CarrierRecord.h"
#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zladmin::carriers {

class CarrierPage : public ZlForm {
    Q_OBJECT
public:
    // editPage: the Edit page's sizes and its differences of rule.
    CarrierPage(const QString& formName, QWidget* parent, bool editPage);

    void ShowEmail() { ApplyPanel(Panel::Email); }
    void ShowFax() { ApplyPanel(Panel::Fax); }
    void ShowFaxSrv() { ApplyPanel(Panel::FaxSrv); }
    void ShowTAP() { ApplyPanel(Panel::TAP); }
    void ShowGSM() { ApplyPanel(Panel::GSM); }
    void ShowSNPP() { ApplyPanel(Panel::SNPP); }
    void ShowTCP() { ApplyPanel(Panel::TCP); }
    void ShowGSMIP() { ApplyPanel(Panel::GSMIP); }
    void ShowFile() { ApplyPanel(Panel::File); }
    void ShowTONE() { ApplyPanel(Panel::TONE); }
    void ApplyPanel(Panel panel);

    QLabel lblCarrier, lblProtocol, lblPhone_Number, lblbaud, lblParity, lblDataBits, lblStopBits, lblInit_String,
        lblMaxChars, lblWait_String;
    QLineEdit fcarrier;
    ZlComboBox lstProtocol{nullptr, true};
    QLineEdit fphone_number;
    ZlComboBox Baud{nullptr, false};
    ZlComboBox Parity{nullptr, true};
    ZlComboBox DataBits{nullptr, true};
    ZlComboBox StopBits{nullptr, true};
    ZlComboBox finit_string{nullptr, false};
    QLineEdit fmaxchars;
    QLineEdit fwait_string;
    QPushButton update;

    // Runs the leaving rule of the field that has the focus, as leaving it
    // would: Apply by Enter never sees a text beyond its column.
    void RunFocusedRule();

protected:
    // The Click handler of lstProtocol: the chosen protocol's defaults, then
    // its panel.
    void lstProtocol_Click();
    void MarkChanged();
    // Fills Parity, DataBits, StopBits, the protocol list and the modem strings.
    void FillLists();
    void FillInitStrings();
    // Sets a pick-only box's text without running its Click rule.
    static void SetPick(ZlComboBox& box, const QString& text) { box.setText(text); }
    // Cuts every text to its column of the carrier record, as leaving each
    // field would (the name only on the Add page, where it is edited).
    void CutToWidths();

private:
    void PlaceControls();
    void WireRules();
    void PortCheck();
    void MaxCharsCheck();
    // The one cut of a field to n characters (ZlText::CutChars).
    static void CutTo(QLineEdit& field, int n);
    static void CutTo(ZlComboBox& box, int n);

    bool edit_;
};

}  // namespace zladmin::carriers
