#include "admin/connectors/edit_global.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/RecordSet.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>

namespace zladmin {

namespace {

const QStringList Columns = {QStringLiteral("dialers_poll"), QStringLiteral("dialers_reply_poll"),
                             QStringLiteral("dialer_threshold"), QStringLiteral("retries"),
                             QStringLiteral("retry_interval")};

}  // namespace

edit_global::edit_global(QWidget* parent)
    : SettingsPage(QStringLiteral("edit_global"), parent,
                   QStringLiteral("Changes have been made to the global connector settings. Do you want your "
                                  "changes applied before continuing?"))
{
    setWindowTitle(QStringLiteral("Edit Global Connector Settings"));
    resize(ZlTwips::Size(4800, 2700));
    auto* grid = new QGridLayout(this);  // owned by the page
    struct Row {
        QLabel* label;
        const char* text;
        QLineEdit* box;
        const char* name;
        QLabel* unit;
    };
    const QList<Row> rows = {{&lblPoll, "Polling Interval", &fpoll, "fpoll", &lblPollUnit},
                             {&lblReplyPoll, "Reply Check", &freplypoll, "freplypoll", &lblReplyUnit},
                             {&lblThreshold, "Msg Threshold", &fthreshold, "fthreshold", nullptr},
                             {&lblRetries, "Retries", &fretries, "fretries", nullptr},
                             {&lblInterval, "Retry Interval", &finterval, "finterval", &lblIntervalUnit}};
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        r.label->setText(QLatin1String(r.text));
        r.box->setObjectName(QLatin1String(r.name));
        grid->addWidget(r.label, i, 0);
        grid->addWidget(r.box, i, 1);
        if (r.unit) {
            r.unit->setText(QStringLiteral("(sec.)"));
            grid->addWidget(r.unit, i, 2);
        }
        WatchField(r.box);
        OnLostFocus(r.box, [this, box = r.box] { Limit(*box); });
    }
    apply.setObjectName(QStringLiteral("apply"));
    apply.setText(QStringLiteral("Apply"));
    grid->addWidget(&apply, rows.size(), 1);
    setApplyButton(&apply);
}

void edit_global::Limit(QLineEdit& box)
{
    const qint32 value = mdlZLAdmin::LeadingNumber(box.text());
    qint32 lo = 1;
    qint32 hi = 32000;
    QString loText;
    if (&box == &fpoll)
        hi = 60;
    else if (&box == &fretries)
        lo = 0;
    else if (&box == &freplypoll) {
        // The reply check never runs more often than the send pass that
        // triggers it.
        lo = mdlZLAdmin::LeadingNumber(fpoll.text());
        loText = fpoll.text();
        hi = 600;
    }
    if (value < lo)
        box.setText(loText.isNull() ? QString::number(lo) : loText);
    else if (value > hi)
        box.setText(QString::number(hi));
}

void edit_global::Load()
{
    auto rs = LoadSettings(Columns, "edit_global load");
    QLineEdit* boxes[] = {&fpoll, &freplypoll, &fthreshold, &fretries, &finterval};
    for (int i = 0; i < 5; ++i)
        boxes[i]->setText(rs->Eof() ? QString() : rs->Fields(i).toText());
    MarkClean();
}

void edit_global::apply_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    QLineEdit* boxes[] = {&fpoll, &freplypoll, &fthreshold, &fretries, &finterval};
    for (QLineEdit* box : boxes)
        Limit(*box);
    QList<QPair<QString, VbValue>> values;
    for (int i = 0; i < 5; ++i)
        values.append({Columns[i], VbValue(LeadingNumber(boxes[i]->text()))});
    StoreSettings(QStringLiteral("Connectors/Global/Settings"), values, "edit_global update");
    fpoll.setFocus();
}

}  // namespace zladmin
