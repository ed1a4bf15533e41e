#include "client/core/setup_form.h"

#include "client/core/ClientLogin.h"
#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/core/RegistryConversions.h"
#include "client/core/frmDisplayOptions.h"
#include "client/send/send_form.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/log/mdlZLErrorLogging.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"
#include "shared/widgets/ZlTwipsControls.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>

#include <cstdio>

namespace zlc {

namespace {

const QString kNone = QStringLiteral("(none)");

// The leading number of a box, rounded; a text without one (or beyond 32
// bits) reads 0.
qint32 BoxNumber(const QLineEdit& box)
{
    try {
        return RegistryConversions::Number(box.text());
    } catch (const ZlError&) {
        return 0;
    }
}

void Bound(QLineEdit& box, qint32 lo, qint32 hi)
{
    const qint32 n = BoxNumber(box);
    if (n < lo)
        box.setText(QString::number(lo));
    else if (n > hi)
        box.setText(QString::number(hi));
}

}  // namespace

setup_form::setup_form() : ZlDialog(QStringLiteral("setup_form"))
{
    setWindowTitle(QStringLiteral("Setup"));
    fgroups.setEditable(true);
    ZlTwips::PlaceControls(*this, {
        {&Label1, "Label1", "Server Database", 120, 120, 1395, 255},
        {&datadir, "datadir", nullptr, 1560, 120, 3015, 285},
        {&Command1, "Command1", "...", 4605, 120, 285, 285},
        {&Label2, "Label2", "Preset Msgs File", 120, 480, 1395, 255},
        {&fPresetFile, "fPresetFile", nullptr, 1560, 480, 3015, 285},
        {&Command2, "Command2", "...", 4605, 480, 285, 285},
        {&Label3, "Label3", "Sender's Name", 120, 840, 1395, 255},
        {&fsender, "fsender", nullptr, 1560, 840, 3015, 285},
        {&Label4, "Label4", "Display-group", 120, 1200, 1395, 255},
        {&fgroups, "fgroups", nullptr, 1560, 1200, 3015, 315},
        {&Label5, "Label5", "Station Number", 120, 1580, 1395, 255},
        {&fstation, "fstation", nullptr, 1560, 1580, 615, 285},
        {&Label6, "Label6", "Update Frequency", 120, 1920, 1395, 255},
        {&ffreq, "ffreq", nullptr, 1560, 1920, 615, 285},
        {&Label7, "Label7", "Max Msg Length", 120, 2280, 1395, 255},
        {&fMaxMsgLength, "fMaxMsgLength", nullptr, 1560, 2280, 615, 285},
        {&fspell, "fspell", "Enable Spell Check", 1560, 2760, 2175, 255},
        // The spell check's dictionary stands where the word processor
        // stood; the longer note goes under the box, not beside it.
        {&Label8, "Label8", "(requires a Hunspell dictionary)", 1800, 3015, 3060, 255},
        {&btndisplay, "btndisplay", "Display Options", 1560, 3360, 1815, 375},
        {&fCURegistry, "fCURegistry", "Use these settings for current user only", 960, 4200, 3135, 255},
        {&fLMRegistry, "fLMRegistry", "Use these settings for all local users", 960, 4440, 2895, 255},
        {&bye, "bye", "Close", 1080, 4920, 975, 375},
        {&apply, "apply", "Apply", 3120, 4920, 975, 375},
    });
    ZlTwips::PlaceLine(*this, Line1, "Line1", 240, 3960, 4740, 3960);
    ZlTwips::MakeBold({&Command1, &Command2});
    setFixedSize(ZlTwips::Size(4980, 5475));
    setDefaultButton(&apply);
    for (QLineEdit* box : {&datadir, &fsender, &fstation, &ffreq, &fMaxMsgLength})
        box->installEventFilter(this);
    connect(&apply, &QPushButton::clicked, this, &setup_form::apply_Click);
    connect(&bye, &QPushButton::clicked, this, &setup_form::bye_Click);
    connect(&Command1, &QPushButton::clicked, this, &setup_form::Command1_Click);
    connect(&Command2, &QPushButton::clicked, this, &setup_form::Command2_Click);
    connect(&btndisplay, &QPushButton::clicked, this, &setup_form::btndisplay_Click);
}

setup_form::~setup_form() { delete options_; }

void setup_form::Load()
{
    using namespace QCNet;
    send_form* send = SendForm;
    if (send && send->isVisible() && !send->isMinimized())
        mdlZLCommon::center_on_form(this, send);
    else if (!send || !send->isVisible())
        mdlZLCommon::CenterForm(this);
    SettingsApplied = false;
    OriginalDbDir = Settings.DB_Dir;
    const QString folder = mdlZLCommon::LongPathName(Settings.DB_Dir);
    datadir.setText(folder);
    fsender.setText(Settings.Sender);
    fstation.setText(QString::number(Settings.Station ? Settings.Station : 10));
    ffreq.setText(QString::number(Settings.Freq ? Settings.Freq : 10));
    fMaxMsgLength.setText(QString::number(Settings.MaxMsgLength ? Settings.MaxMsgLength : 500));
    fPresetFile.setText(Settings.PresetFile.isEmpty() ? folder + QStringLiteral("Presets.txt") : Settings.PresetFile);
    fspell.setChecked(Settings.SpellCheck);
    if (FirstRun) {
        bye.setText(QStringLiteral("Exit"));
        btndisplay.setEnabled(false);
        fgroups.addItem(kNone);
        fgroups.setEnabled(false);
    } else {
        if (send)
            send->repeat_timer.stop();
        // The window opens with the list as far as it could be filled.
        SkipFailure([this] { FillGroups(); });
        fgroups.setEditText(Settings.DisplayGroup.isEmpty() ? kNone : Settings.DisplayGroup);
        fgroups.setEnabled(!DisplayGroupFromAccount);
        fsender.setEnabled(!SenderFromAccount);
        fstation.setEnabled(!StationFromAccount);
        fPresetFile.setEnabled(!PresetFileFromAccount);
    }
    const bool writable = mdlZLCommon::RegistryWritable();
    fLMRegistry.setEnabled(writable);
    (writable && Settings.LockSettings ? fLMRegistry : fCURegistry).setChecked(true);
}

void setup_form::FillGroups()
{
    fgroups.addItem(kNone);
    QCNet::OpenDatabase();
    auto rs = QCNet::Db->OpenRecordset(
        QStringLiteral("SELECT \"user\" FROM \"users\" WHERE \"display_group\" = %1 ORDER BY \"user\"")
            .arg(mdlDatabase::SqlTrue()));
    for (; !rs->Eof(); rs->MoveNext())
        fgroups.addItem(rs->Fields(QStringLiteral("user")).toText());
}

bool setup_form::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut)
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            LostFocus(*box);
    return ZlDialog::eventFilter(watched, event);
}

void setup_form::LostFocus(QLineEdit& box)
{
    if (&box == &datadir) {
        if (!box.text().isEmpty())
            box.setText(mdlZLCommon::AddBackslash(box.text()));
    } else if (&box == &fsender) {
        if (box.text().size() > 80)
            box.setText(ZlText::CutChars(box.text(), 80));
    } else if (&box == &fstation) {
        Bound(box, 10, 32000);
    } else if (&box == &ffreq) {
        Bound(box, 3, 60);
    } else if (&box == &fMaxMsgLength) {
        Bound(box, 10, 16000);
    }
}

void setup_form::Command1_Click()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    for (;;) {
        setEnabled(false);
        const QString chosen = QCNet::BrowseForFolder(mdlZLCommon::RemoveBackslash(datadir.text()),
                                                      QStringLiteral("Select the server's database folder"));
        setEnabled(true);
        if (chosen.isEmpty())
            return;
        const QString folder = mdlZLCommon::AddBackslash(chosen);
        if (QCNet::HoldsDatabase(folder)) {
            datadir.setText(folder);
            return;
        }
        MsgBox(QStringLiteral("The server's database was not found at this location"), ZlButtons::OK,
               QStringLiteral("Server Database Not Found"));
    }
}

void setup_form::Command2_Click()
{
    setEnabled(false);
    const QString chosen = Prompt().OpenFileName(QStringLiteral("Presets File"), QCNet::Settings.DB_Dir,
                                                 QStringLiteral("Text File (*.txt)"));
    if (!chosen.isEmpty())
        fPresetFile.setText(chosen);
    setEnabled(true);
}

frmDisplayOptions& setup_form::DisplayOptions()
{
    if (!options_) {
        options_ = new frmDisplayOptions(this);  // deleted with the setup window or by Apply
        options_->Load();
    }
    return *options_;
}

void setup_form::btndisplay_Click()
{
    setEnabled(false);
    QCNet::KeepDisplayOptions = true;
    frmDisplayOptions& options = DisplayOptions();
    Prompt().ShowModeless(options);
}

void setup_form::TakeBoxes()
{
    ClientSettings& s = QCNet::Settings;
    s.DB_Dir = datadir.text().trimmed();
    s.Sender = fsender.text().trimmed();
    s.Freq = BoxNumber(ffreq);
    s.MaxMsgLength = BoxNumber(fMaxMsgLength);
    s.Station = BoxNumber(fstation);
    s.SpellCheck = fspell.isChecked();
    const QString group = fgroups.currentText();
    s.DisplayGroup = group == kNone ? QString() : group.trimmed();
    s.PresetFile = fPresetFile.text().trimmed();
    if (s.PresetFile.isEmpty())
        s.PresetFile = s.DB_Dir + QStringLiteral("Presets.txt");
    const frmDisplayOptions& o = DisplayOptions();
    s.ClearOnSend = o.fClear.isChecked();
    s.RemovePresets = o.fRemovePresets.isChecked();
    s.RemoveOptions = o.fRemoveOptions.isChecked();
    s.RemoveLogs = o.fRemoveLogs.isChecked();
    s.RemoveHelp = o.fRemoveHelp.isChecked();
    s.RemoveSpell = o.fRemoveSpell.isChecked();
    s.WarningPopup = o.fFailureWarning.isChecked();
    s.PresetPrompting = o.fPresetPrompting.isChecked();
    s.ConfirmSend = o.fConfirmSend.isChecked();
    s.GroupLabelAfter = o.optAfter.isChecked();
    s.MinimizeToTaskBar = o.optTaskBar.isChecked();
    s.SmallFont = o.fSmallFont.isChecked();
    s.LargeFont = o.fLargeFont.isChecked();
    QCNet::KeepDisplayOptions = false;
    s.LockSettings = fLMRegistry.isChecked();
    QCNet::DisplayGroupFromAccount = QCNet::SenderFromAccount = QCNet::StationFromAccount =
        QCNet::PresetFileFromAccount = false;
}

void setup_form::AdaptSendWindow()
{
    send_form* send = QCNet::SendForm;
    if (!send)
        return;
    const ClientSettings& s = QCNet::Settings;
    for (int n = 1; n <= 6; ++n)
        send->ProgButton(n)->setVisible(!s.RemovePresets);
    send->presets->setVisible(!s.RemovePresets);
    send->tbrSchedule.setVisible(!s.RemoveOptions);
    send->mnuView.menuAction()->setVisible(!s.RemoveLogs);
    send->local_users->setVisible(!s.RemoveLogs);
    send->v_local_users->setVisible(!s.RemoveLogs);
    if (!s.RemoveLogs)
        for (QAction* a : {send->v_network_users, send->pending, send->bad, send->sent, send->history, send->scheduled})
            a->setVisible(true);
    send->Contents->setVisible(!s.RemoveHelp);
    send->check_spell->setVisible(!s.RemoveSpell);
}

void setup_form::ReapplyAccount()
{
    using namespace QCNet;
    QCNet::RegistryAccountValues = {Settings.DisplayGroup, Settings.Sender, Settings.Station, Settings.PresetFile};
    const QString name = LoginName.isEmpty() ? mdlZLCommon::GetUserName() : LoginName;
    Guarded("setup_form apply", [&] {
        // A right the user lacks does not come with a retry: the box names
        // the file or folder, and the account's values stay as they were.
        if (const QString denied = OpenDatabaseUnlessDenied(); !denied.isEmpty()) {
            mdlZLErrorLogging::WriteLogLine(denied);
            std::fprintf(stderr, "zlc: %s\n", denied.toLocal8Bit().constData());
            SayAccessDenied(denied);
            return;
        }
        auto rs = Db->OpenRecordset(QStringLiteral("SELECT * FROM \"security\" WHERE \"username\" = ? LIMIT 1"), 8, true,
                                    true, -1, {name});
        QCoreApplication::processEvents();
        if (!rs->Eof())
            TakeAccountValues(*rs);
    });
}

void setup_form::apply_Click()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    if (datadir.text().isEmpty())
        return;
    datadir.setText(mdlZLCommon::AddBackslash(datadir.text()));
    if (!mdlZLCommon::isdir(datadir.text())) {
        MsgBox(QStringLiteral("The database directory does not exist."), ZlButtons::OK, QStringLiteral("Directory Error"));
        datadir.setFocus();
        return;
    }
    if (!QCNet::HoldsDatabase(datadir.text())) {
        MsgBox(QStringLiteral("The database could not be found in this directory"), ZlButtons::OK,
               QStringLiteral("Database Not Found"));
        datadir.setFocus();
        return;
    }
    TakeBoxes();
    AdaptSendWindow();
    Guarded("setup_form apply", [] { QCNet::SaveSettings(); });
    ReapplyAccount();
    delete options_;
    if (!QCNet::FirstRun && QCNet::Settings.DB_Dir.compare(OriginalDbDir, Qt::CaseInsensitive) != 0) {
        MsgBox(QStringLiteral("The database directory has changed, this program must be restarted."), ZlButtons::OK,
               QStringLiteral("Restart Message"));
        QCNet::EndProgram(0);
    }
    QCoreApplication::processEvents();
    setEnabled(false);
    if (send_form* send = QCNet::SendForm) {
        send->ApplyFonts();
        SkipFailure([send] { send->FindLocalRecipient(); });
        send->show_users();
        // One more than the window's own load allows.
        send->MaxMsgLength = QCNet::Settings.MaxMsgLength + 1;
    }
    setEnabled(true);
    QCNet::HideWait();
    QCoreApplication::processEvents();
    SettingsApplied = true;
    close();
    if (QCNet::SendForm)
        QCNet::SendForm->btnResize.click();
}

void setup_form::bye_Click()
{
    QCNet::KeepDisplayOptions = false;
    close();
}

void setup_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    if (!QCNet::FirstRun && QCNet::SendForm) {
        QCNet::EnableSendForm();
        QCNet::SendForm->setFocus();
    }
    QCNet::KeepDisplayOptions = false;
    delete options_;
    if (QCNet::FirstRun && !SettingsApplied)
        QCNet::EndProgram(0);
}

void setup_form::Register()
{
    QCNet::RegisterWindow(QStringLiteral("setup_form"), [] {
        if (QCNet::FirstRun) {
            setup_form setup;
            setup.Load();
            Prompt().RunModal(setup);
            // Closed without a completed Apply: the program ends.
            if (!setup.SettingsApplied)
                QCNet::EndProgram(0);
            return;
        }
        auto* setup = new setup_form;  // deletes itself when it closes
        setup->setAttribute(Qt::WA_DeleteOnClose);
        setup->Load();
        Prompt().ShowModeless(*setup);
    });
}

}  // namespace zlc
