// The fields the Add and Edit recipient pages share, their twelve panels
// (the rows a type and carrier family show, places in twips, the service
// boxes following the interface switches), the type and carrier handlers, the
// failover fill (a single-shot timer, the tree form disabled meanwhile) and
// the field rules on leaving. Where the edit page differs it says so; a
// database failure goes to the reporter under the handler's text.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace zladmin::recipients {

class RecipientPage : public ZlForm {
    Q_OBJECT
public:
    RecipientPage(const QString& formName, QWidget* parent, bool editPage);

    void ShowNormalTAP();
    void ShowAdHocTAP();
    void ShowNormalHTTP();
    void ShowAdHocHTTP();
    void ShowNormalTone();
    void ShowAdHocTone();
    void ShowNormalFax();
    void ShowAdHocFax();
    void ShowNormalEmail();
    void ShowAdHocEmail();
    void ShowMultiPage();
    void ShowEmail();

    QLabel Label2, Label1, Label11, lblType, Label3, lblFailover, lblID, lblPhoneNumber, lblEmailTo, lblMaxChars;
    QLineEdit ffull_name;
    QLineEdit fuser;
    QCheckBox fascii, fmail, fserial, ftap, fweb, fgui;
    ZlComboBox lstType{nullptr, true};
    ZlComboBox fcarrier{nullptr, true};
    ZlComboBox fCarrierType{nullptr, true};
    ZlComboBox lstFailover{nullptr, true};
    QLineEdit fid;
    QLineEdit fEmailTo;
    QLineEdit fmaxchars;
    QPushButton Command1;
    QTimer tmrFillFailover;

    // The protocol code of the chosen carrier ("" when none is chosen).
    QString CarrierCode() const;
    // The failover to store: "" for "(none)" and for the fill's placeholder.
    QString FailoverValue() const;

protected:
    void MarkChanged();
    void FillTypes();
    // Runs the leaving rule of the focused field and holds every text and
    // number to its column, as leaving each field would.
    void HoldToLimits();
    // The key a recipient without one gets and the checks both Applies share.
    bool AddressAccepted(bool pstGetNeedId);
    void lstType_Click();
    void fcarrier_Click();
    // The add page's Max Chars from the chosen carrier, on a pick and again
    // when the carrier box is left (leaving: its error names that step).
    virtual void MaxCharsFromCarrier(bool leaving) { (void)leaving; }
    // The failover list shows "Loading..." and waits, disabled, for the fill.
    void StartFailoverFill();

    // The edited recipient (left out of the failover list), and the failover
    // the fill shows; "" on the add page.
    QString fillSkip_;
    QString fillShows_;

private:
    struct Row {
        QLabel* label;
        QWidget* field;
    };
    void Panel(bool carrierRows, bool services, Row at2690, Row at3050, int applyLeft, int applyTop,
               int height = 4500);
    void FollowSwitches();
    void ChoosePanel(bool fromTypeHandler);
    void WireRules();
    void tmrFillFailover_Timer();
    void CheckCharacters(QLineEdit& field, const QString& message, bool lenient);

    bool edit_;
};

}  // namespace zladmin::recipients
