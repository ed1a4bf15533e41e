#include "client/core/ClientLogin.h"

#include "client/core/QCNet.h"
#include "client/core/frmClientLogin.h"
#include "client/core/serverwait_form.h"
#include "shared/db/RecordSet.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/OsUser.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlPrompt.h"

#include <QCoreApplication>

namespace QCNet {

namespace {

// The Windows-login account of the system user, if there is one.
std::unique_ptr<RecordSet> WindowsLoginRow(const QString& osName)
{
    return Db->OpenRecordset(QStringLiteral("SELECT * FROM \"security\" WHERE \"username\" = ? AND \"password\" = ? "
                                            "LIMIT 1"),
                             8, true, true, -1, {osName, WindowsLoginMarker()});
}

[[noreturn]] void RefuseAtStart()
{
    zlc::UnloadServerWait();
    QCoreApplication::processEvents();
    MsgBox(QStringLiteral("You do not have sufficient rights to run this program."), ZlButtons::OK,
           QStringLiteral("Login Failure"));
    Db->CloseDb();
    EndProgram(0);
}

bool RunLoginWindow()
{
    zlc::frmClientLogin dialog;
    dialog.Load();
    Prompt().RunModal(dialog);
    return !DialogCancelled;
}

void AutomaticOrWindowLogin(bool showLogin)
{
    SecurityActive = true;
    if (showLogin) {
        if (!RunLoginWindow()) {
            Db->CloseDb();
            EndProgram(0);
        }
        return;
    }
    const QString osName = mdlZLCommon::OsUserName();
    auto rs = WindowsLoginRow(osName);
    QCoreApplication::processEvents();
    if (!rs->Eof()) {
        const qint32 rights = rs->Fields(QStringLiteral("rights")).toCLng().value_or(0);
        if ((rights & (kClientRight | kClientAdminRight)) == 0)
            RefuseAtStart();
        LoginName = osName;
        LoginRights = rights;
        TakeAccountValues(*rs);
        CreatorName = LoginName;
        return;
    }
    if (Settings.NoLoginOption)
        RefuseAtStart();
    if (!RunLoginWindow()) {
        Db->CloseDb();
        EndProgram(0);
    }
}

}  // namespace

QString WindowsLoginMarker() { return mdlZLCommon::Scramble(QStringLiteral("%Ntlogon%")); }

void ResetAccountValues()
{
    Settings.DisplayGroup = RegistryAccountValues.DisplayGroup;
    Settings.Sender = RegistryAccountValues.Sender;
    Settings.Station = RegistryAccountValues.Station;
    Settings.PresetFile = RegistryAccountValues.PresetFile;
    DisplayGroupFromAccount = SenderFromAccount = StationFromAccount = PresetFileFromAccount = false;
}

void TakeAccountValues(const RecordSet& row)
{
    const auto text = [&row](const char* column) {
        return mdlZLCommon::TrimBlanks(row.Fields(QLatin1String(column)).toText());
    };
    if (const QString group = text("display_group"); !group.isEmpty()) {
        Settings.DisplayGroup = group;
        DisplayGroupFromAccount = true;
    }
    if (const QString sender = text("sender"); !sender.isEmpty()) {
        Settings.Sender = sender;
        SenderFromAccount = true;
    }
    if (const qint32 station = row.Fields(QStringLiteral("station")).toCLng().value_or(0); station != 0) {
        Settings.Station = station;
        StationFromAccount = true;
    }
    if (const QString file = text("preset_msg_file"); !file.isEmpty()) {
        Settings.PresetFile = file;
        PresetFileFromAccount = true;
    }
}

void StartupLogin(bool clientSecurity, bool adminSecurity)
{
    RegistryAccountValues = {Settings.DisplayGroup, Settings.Sender, Settings.Station, Settings.PresetFile};
    ResetAccountValues();
    if (clientSecurity) {
        AutomaticOrWindowLogin(CommandLine().contains(QLatin1String("/showlogin"), Qt::CaseInsensitive));
        return;
    }
    LoginName.clear();
    LoginRights = 0;
    CreatorName = mdlZLCommon::OsUserName();
    if (!adminSecurity)
        return;
    SecurityActive = true;
    LoginRights = kClientRight;
    auto rs = WindowsLoginRow(CreatorName);
    if (!rs->Eof()) {
        LoginName = CreatorName;
        LoginRights = rs->Fields(QStringLiteral("rights")).toCLng().value_or(0);
    }
}

void CheckSetupAccess()
{
    const std::optional<qint32> version = Guarded("QCNet_CheckSetupAccess", [] {
        OpenDatabase();
        auto rs = Db->OpenRecordset(QStringLiteral("SELECT \"dbversion\" FROM \"settings\""));
        QCoreApplication::processEvents();
        return rs->Eof() ? std::optional<qint32>() : rs->Fields(QStringLiteral("dbversion")).toCLng();
    });
    if (version.value_or(0) < 1000) {
        MsgBox(QStringLiteral("You cannot access setup when connected to an older version server"), ZlButtons::OK,
               QStringLiteral("Setup Not Available"));
        DialogCancelled = true;
        return;
    }
    if (!SecurityActive || HasRight(kClientAdminRight)) {
        DialogCancelled = false;
        return;
    }
    // The administrator's login serves this guard only: the user's own
    // login, values and their flags come back afterwards.
    const QString name = LoginName;
    const qint32 rights = LoginRights;
    const QString creator = CreatorName;
    const ClientSettings kept = Settings;
    const bool flags[] = {DisplayGroupFromAccount, SenderFromAccount, StationFromAccount, PresetFileFromAccount};
    const bool entered = RunLoginWindow() && HasRight(kClientAdminRight);
    DialogCancelled = !entered;
    if (!entered)
        MsgBox(QStringLiteral("That login doesn't have sufficient rights to enter the setup screen"), ZlButtons::OK,
               QStringLiteral("Insufficient Rights"));
    LoginName = name;
    LoginRights = rights;
    CreatorName = creator;
    Settings.DisplayGroup = kept.DisplayGroup;
    Settings.Sender = kept.Sender;
    Settings.Station = kept.Station;
    Settings.PresetFile = kept.PresetFile;
    DisplayGroupFromAccount = flags[0];
    SenderFromAccount = flags[1];
    StationFromAccount = flags[2];
    PresetFileFromAccount = flags[3];
}

}  // namespace QCNet
