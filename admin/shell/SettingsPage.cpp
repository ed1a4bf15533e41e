#include "admin/shell/SettingsPage.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "shared/db/DBObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>

namespace zladmin {

SettingsPage::SettingsPage(const QString& formName, QWidget* parent, QString unsavedQuestion)
    : ZlForm(formName, parent), unsavedQuestion_(std::move(unsavedQuestion))
{
}

void SettingsPage::setApplyButton(QPushButton* button)
{
    apply_ = button;
    setDefaultButton(button);
    connect(button, &QPushButton::clicked, this, [this] { Apply(); });
}

void SettingsPage::MarkChanged()
{
    if (apply_)
        apply_->setEnabled(true);
    mdlZLAdmin::ChangesMade = true;
}

void SettingsPage::MarkClean()
{
    mdlZLAdmin::ChangesMade = false;
    if (apply_)
        apply_->setEnabled(false);
}

void SettingsPage::ClampOnLeave(QLineEdit* field, qint32 lo, qint32 hi)
{
    OnLostFocus(field, [field, lo, hi] {
        const qint32 n = mdlZLAdmin::LeadingNumber(field->text());
        if (n < lo)
            field->setText(QString::number(lo));
        else if (n > hi)
            field->setText(QString::number(hi));
    });
}

void SettingsPage::WatchField(QLineEdit* field)
{
    connect(field, &QLineEdit::textChanged, this, [this] { MarkChanged(); });
}

void SettingsPage::SlashOnLeave(QLineEdit* field)
{
    OnLostFocus(field, [field] {
        if (field->text().size() > 1 && !field->text().endsWith(QLatin1Char('/')))
            field->setText(field->text() + QLatin1Char('/'));
    });
}

std::unique_ptr<RecordSet> SettingsPage::ReadSettings(const QStringList& columns, const char* procedure)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    return Guarded(procedure, [&] {
        return mdlZLAdmin::AdminDb->OpenRecordset(QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) +
                                                  QStringLiteral(" FROM \"settings\""));
    });
}

void SettingsPage::UpdateSettings(const QList<QPair<QString, VbValue>>& values, const char* procedure)
{
    QStringList sets;
    QVariantList params;
    for (const auto& [column, value] : values) {
        sets << QLatin1Char('"') + column + QStringLiteral("\" = ?");
        params << mdlDatabase::BindValue(value);
    }
    Guarded(procedure, [&] {
        mdlZLAdmin::AdminDb->Execute(QStringLiteral("UPDATE \"settings\" SET ") + sets.join(QStringLiteral(", ")), -1,
                                     params);
    });
}

std::unique_ptr<RecordSet> SettingsPage::LoadSettings(const QStringList& columns, const char* procedure)
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    auto rs = ReadSettings(columns, procedure);
    QCoreApplication::processEvents();
    return rs;
}

void SettingsPage::StoreSettings(const QString& auditObject, const QList<QPair<QString, VbValue>>& values,
                                 const char* procedure)
{
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Settings"));
    mdlZLAdmin::logchange(auditObject, QStringLiteral("Modified"));
    UpdateSettings(values, procedure);
    QCoreApplication::processEvents();
    MarkClean();
    mdlZLAdmin::HideWait();
}

void SettingsPage::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    // A page without a question drops its edits and leaves the flag for the
    // next page's load to clear.
    if (!unsavedQuestion_.isEmpty() && AskApplyChanges(unsavedQuestion_))
        Apply();
}

}  // namespace zladmin
