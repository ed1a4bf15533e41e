// The preset windows: preset_form programs one preset button (description,
// message of at most 200 characters, optional recipient; only shown to an
// account without Client Administrator while security is on), and
// frmPresetPrompting offers a picked recipient's presets. Apply saves the
// table to the presets file (silently kept in memory when it cannot be
// written). Names are shown with "(G)" or "(L)" by GroupLabelAfter.
#pragma once

#include "shared/widgets/ZlComboBox.h"
#include "shared/widgets/ZlForm.h"
#include "shared/widgets/ZlList.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zlc {

class preset_form : public ZlDialog {
    Q_OBJECT
public:
    preset_form();
    void Load() override;

    QLabel Label1, Label2, Label3;
    QLineEdit fbutton;
    ZlComboBox lstRecipients;
    QPlainTextEdit preset_text;
    QPushButton close;
    QPushButton apply;

    static void Register();

public slots:
    void apply_Click();
    void preset_text_Change();

protected:
    void Form_Unload(int& Cancel) override;

private:
    QList<std::pair<QString, QString>> names_;  // shown name, key
};

class frmPresetPrompting : public ZlDialog {
    Q_OBJECT
public:
    frmPresetPrompting();

    ZlList lstPresets;
    QPushButton btnCancel, btnNoMsg, btnApply;

    // Offers the presets of this recipient key with a message; false when
    // none offers itself (the window is then not shown). onlyFirst: the
    // first such preset alone.
    bool Offer(const QString& key, const QString& caption, bool onlyFirst);

public slots:
    void btnApply_Click();
};

// Set by Cancel in frmPresetPrompting (= PresetPromptCancelled).
inline bool PresetPromptCancelled = false;

}  // namespace zlc
