// "Preset Messages": all 200 presets in the order PresetSortOrder names
// (Index, Description, Message or Recipient, up or down; the header cycles
// them), Apply puts the current preset into the send window, Edit opens
// frmEditMorePresets on it ("Edit Preset Message"; double quotes become
// apostrophes; Apply saves the presets file). Closing names the five preset
// buttons again and turns the send window back on.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zlc {

class frmMorePresets : public ZlDialog {
    Q_OBJECT
public:
    frmMorePresets();
    void Load() override;

    ZlList lstPresets;
    QPushButton btnEdit, btnCancel, btnAccept;

    // Applies the order of this name (one of the eight SortBy... names;
    // anything else is SortByIndexAscending) and stores it.
    void ApplySortOrder(const QString& name);
    // Registers the opener without waiting (the right button's release on
    // "More"); ShowModal shows the list and returns once it has closed (a
    // click on "More").
    static void Register();
    static void ShowModal();

public slots:
    void btnAccept_Click();
    void btnEdit_Click();
    void lstPresets_HeaderClick(int column);

protected:
    void Form_Unload(int& Cancel) override;
};

class frmEditMorePresets : public ZlDialog {
    Q_OBJECT
public:
    explicit frmEditMorePresets(frmMorePresets& list);
    void Load() override;

    QLabel lblDescription, Label2, lblMessage;
    QLineEdit txtDescription;
    ZlComboBox lstRecipients;
    QPlainTextEdit txtMessage;
    QPushButton btnCancel, btnAccept;

public slots:
    void btnAccept_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmMorePresets& list_;
    QList<std::pair<QString, QString>> names_;
};

}  // namespace zlc
