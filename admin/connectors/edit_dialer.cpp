#include "admin/connectors/edit_dialer.h"

#include "admin/connectors/ConnectorPages.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>

namespace zladmin {

namespace {

const QString None = QStringLiteral("(none)");
constexpr int PrefixLimit = 20;
constexpr int InitLimit = 80;
constexpr int HighestPort = 64;  // the serial layer knows COM1 to COM64

}  // namespace

const QStringList edit_dialer::InitStrings = {
    QStringLiteral("(auto)"),
    QStringLiteral("AT&FQ0V1X4&D2N0S37=5\\N0%C0"),
    QStringLiteral("AT&F0Q0V1X4&D2&B1&K0&M0&N2"),
    QStringLiteral("AT&FQ0V1X4&D2N0+MS=B103,0"),
    QStringLiteral("AT&FQ0V1X4&D2+MS=B103,0"),
    QStringLiteral("AT&FQ0V1X4&D2N0+MS=V22,0"),
    QStringLiteral("AT&FQ0V1X4&D2+MS=V22,0"),
    QStringLiteral("AT&FQ0V1X4&D2N0S37=5B0"),
    QStringLiteral("AT&FQ0V1X4&D2N0S37=3B16"),
    QStringLiteral("AT&FQ0V1X4&D2N0S37=5"),
    QStringLiteral("AT&FQ0V1X4&D2"),
};

edit_dialer::edit_dialer(QWidget* parent)
    : SettingsPage(QStringLiteral("edit_dialer"), parent,
                   QStringLiteral("Changes have been made to this connector. Do you want your changes applied before "
                                  "continuing?"))
{
    setWindowTitle(QStringLiteral("Edit Dialer"));
    Lay();
    Wire();
}

void edit_dialer::Lay()
{
    resize(ZlTwips::Size(5400, 2900));
    const QList<QPair<QLabel*, QString>> labels = {{&lblDialer, QStringLiteral("Connector")},
                                                   {&lblInit, QStringLiteral("Init String")},
                                                   {&lblPrefix, QStringLiteral("Dialing Prefix")},
                                                   {&lblCarrier, QStringLiteral("Dedicated Carrier")},
                                                   {&lblPort, QStringLiteral("Serial Port")}};
    const QList<QWidget*> fields = {&fdialer, &finit_string, &fdial_prefix, &fded_carrier, &lstPort};
    auto* grid = new QGridLayout(this);  // owned by the page
    for (int row = 0; row < labels.size(); ++row) {
        labels[row].first->setText(labels[row].second);
        grid->addWidget(labels[row].first, row, 0);
        grid->addWidget(fields[row], row, 1);
    }
    fdialer.setObjectName(QStringLiteral("fdialer"));
    fdialer.setEnabled(false);
    finit_string.setObjectName(QStringLiteral("finit_string"));
    QFont small = finit_string.font();
    small.setPointSizeF(small.pointSizeF() * 0.85);  // the long strings fit the box
    finit_string.setFont(small);
    fdial_prefix.setObjectName(QStringLiteral("fdial_prefix"));
    fded_carrier.setObjectName(QStringLiteral("fded_carrier"));
    // Enter applies the page; it never adds the typed text to a list.
    for (QComboBox* box : {static_cast<QComboBox*>(&finit_string), static_cast<QComboBox*>(&fded_carrier),
                           static_cast<QComboBox*>(&lstPort)})
        box->setInsertPolicy(QComboBox::NoInsert);
    lstPort.setObjectName(QStringLiteral("lstPort"));
    fdirect.setObjectName(QStringLiteral("fdirect"));
    fdirect.setText(QStringLiteral("Direct Connect"));
    grid->addWidget(&fdirect, labels.size(), 1);
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, labels.size() + 1, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    setApplyButton(&apply);
}

void edit_dialer::Wire()
{
    const auto changed = [this] { MarkChanged(); };
    connect(&finit_string, &QComboBox::editTextChanged, this, changed);
    connect(&finit_string, &ZlComboBox::Click, this, changed);
    connect(&fdial_prefix, &QLineEdit::textChanged, this, changed);
    connect(&lstPort, &QComboBox::editTextChanged, this, changed);
    connect(&lstPort, &ZlComboBox::Click, this, changed);
    connect(&fdirect, &QCheckBox::clicked, this, changed);
    connect(&fded_carrier, &ZlComboBox::Click, this, changed);
    connect(&fded_carrier, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (text != carrierOnFocus_)
            MarkChanged();
    });
    fded_carrier.installEventFilter(this);
    OnLostFocus(&fdial_prefix, [this] {
        if (fdial_prefix.text().size() > PrefixLimit)
            fdial_prefix.setText(ZlText::CutChars(fdial_prefix.text(), PrefixLimit));
    });
    OnLostFocus(&finit_string, [this] {
        if (finit_string.currentText().size() > InitLimit)
            finit_string.setText(ZlText::CutChars(finit_string.currentText(), InitLimit));
    });
}

bool edit_dialer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &fded_carrier && event->type() == QEvent::FocusIn)
        carrierOnFocus_ = fded_carrier.currentText();
    return SettingsPage::eventFilter(watched, event);
}

void edit_dialer::Load()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    center_on_form(this);
    for (int port = 0; port <= 16; ++port)
        lstPort.AddItem(QString::number(port));
    const QString key = PathHead;
    const qint32 number = ConnectorNumber(key);
    auto rs = Guarded("edit_dialer load", [&] {
        return AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"init_string\", \"dial_prefix\", \"carrier\", \"dedicated\", \"port\", \"direct\" "
                           "FROM \"dialers\" WHERE \"num\" =") +
            mdlDatabase::SqlNumber(VbValue(number)) + QStringLiteral("LIMIT 1"));
    });
    fdialer.setText(key);
    finit_string.addItems(InitStrings);
    fded_carrier.AddItem(None);
    AddSorted(fded_carrier, ChildTexts(MainWindow() && MainWindow()->tree() ? MainWindow()->tree()->CarriersNode
                                                                             : nullptr));
    fded_carrier.setText(None);
    if (!rs->Eof()) {
        finit_string.setText(mdlDatabase::NzText(rs->Fields(0)));
        fdial_prefix.setText(mdlDatabase::NzText(rs->Fields(1)));
        const QString carrier = mdlDatabase::NzText(rs->Fields(2));
        dedicated_ = rs->Fields(3).toCBool().value_or(false);
        // A carrier of the tree is selected only on an exact match; anything
        // else stored (several carriers joined by "|") is shown as it stands.
        if (dedicated_ && !carrier.isEmpty()) {
            const int index = fded_carrier.findText(carrier, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0)
                fded_carrier.setCurrentIndex(index);
            else
                fded_carrier.setText(carrier);
        }
        lstPort.setText(QString::number(rs->Fields(4).toCLng().value_or(0)));
        fdirect.setChecked(rs->Fields(5).toCBool().value_or(false));
    }
    MarkClean();
}

void edit_dialer::HoldLimits()
{
    if (fdial_prefix.text().size() > PrefixLimit)
        fdial_prefix.setText(ZlText::CutChars(fdial_prefix.text(), PrefixLimit));
    if (finit_string.currentText().size() > InitLimit)
        finit_string.setText(ZlText::CutChars(finit_string.currentText(), InitLimit));
}

void edit_dialer::apply_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    HoldLimits();
    ShowWait(QStringLiteral("Updating Connector"));
    const qint32 number = ConnectorNumber(fdialer.text());
    logchange(QStringLiteral("Connector%1/Settings").arg(number), QStringLiteral("Modified"));
    const qint32 port = std::clamp(LeadingNumber(lstPort.currentText()), 0, HighestPort);
    const bool dedicatedNow = fded_carrier.currentText() != None;
    QString sets = QStringLiteral("\"init_string\" = ?, \"dial_prefix\" = ?, \"port\" = ?, \"direct\" = ?, "
                                  "\"dedicated\" = ?");
    QVariantList params{finit_string.currentText(), fdial_prefix.text(), port,
                        mdlDatabase::BindValue(VbValue(fdirect.isChecked())),
                        mdlDatabase::BindValue(VbValue(dedicatedNow))};
    // A connector that stops being dedicated gives its carriers back to the
    // scheduler's assignment, which hands carriers only to empty rows; one
    // that never was keeps the carrier the scheduler gave it.
    if (dedicatedNow || dedicated_) {
        sets += QStringLiteral(", \"carrier\" = ?");
        params << (dedicatedNow ? fded_carrier.currentText() : QString(QLatin1String("")));
    }
    Guarded("edit_dialer update", [&] {
        AdminDb->Execute(QStringLiteral("UPDATE \"dialers\" SET ") + sets + QStringLiteral(" WHERE \"num\" =") +
                             mdlDatabase::SqlNumber(VbValue(number)),
                         -1, params);
    });
    QCoreApplication::processEvents();
    dedicated_ = fded_carrier.currentText() != None;
    MarkClean();
    HideWait();
}

}  // namespace zladmin
