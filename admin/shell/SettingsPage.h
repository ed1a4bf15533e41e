// The frame of a settings page (a panel right of the tree): it reads and
// writes columns of the one `settings` row (values bound, never pasted),
// follows ChangesMade with its Apply button, clamps number fields when they
// are left, and on unload with changes pending asks "Changes Not Saved"
// (Yes applies, No drops; the page goes either way). Database failures go to
// the error reporter with the page's procedure text and run again.
#pragma once

#include "shared/text/VbValue.h"
#include "shared/widgets/ZlForm.h"

#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QPushButton>

#include <memory>

class RecordSet;

namespace zladmin {

class SettingsPage : public ZlForm {
    Q_OBJECT
public:
    // formName is also the head of the procedure texts ("edit_sched load");
    // an empty question: the page is left without asking.
    SettingsPage(const QString& formName, QWidget* parent, QString unsavedQuestion);

    // Stores the page; the page's own Apply.
    virtual void Apply() = 0;

protected:
    // The button that follows ChangesMade.
    void setApplyButton(QPushButton* button);
    // An edit: Apply enabled, ChangesMade set.
    void MarkChanged();
    // Filled or applied: ChangesMade clear, Apply disabled.
    void MarkClean();
    // Clamps the field's leading number into lo..hi whenever it is left.
    void ClampOnLeave(QLineEdit* field, qint32 lo, qint32 hi);
    // Every edit of the field counts as a change.
    void WatchField(QLineEdit* field);
    // A folder field left with more than one character gets its trailing "/".
    static void SlashOnLeave(QLineEdit* field);

    // The columns of the settings row (read-only, forward-only).
    std::unique_ptr<RecordSet> ReadSettings(const QStringList& columns, const char* procedure);
    // One UPDATE of the settings row, no WHERE part.
    void UpdateSettings(const QList<QPair<QString, VbValue>>& values, const char* procedure);
    // A page's usual load: the reporter's counters reset, the page placed,
    // its columns read, window events run.
    std::unique_ptr<RecordSet> LoadSettings(const QStringList& columns, const char* procedure);
    // A page's usual Apply: the wait window "Updating Settings", the audit
    // row "<auditObject>" "Modified" first, the UPDATE, then clean.
    void StoreSettings(const QString& auditObject, const QList<QPair<QString, VbValue>>& values,
                       const char* procedure);

    void Form_Unload(int& Cancel) override;

private:
    QPushButton* apply_ = nullptr;
    QString unsavedQuestion_;
};

}  // namespace zladmin
