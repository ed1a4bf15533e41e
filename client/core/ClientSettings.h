// The desktop client's settings record, named by its registry values, and
// its reader and writers: zlc_get_reg_values fills it once at start-up from
// the machine key and (unless LockSettings) the user's key, the two writers
// store it under one root, QCNet::SaveSettings writes the send window's place
// first. A conversion error keeps the field; other failures go to the
// client's error routine and the step runs again.
#pragma once

#include <QString>

struct ClientSettings {
    bool LockSettings = false;
    QString DB_Dir;
    QString DB_Password;  // plain in memory; stored scrambled
    QString Sender = QStringLiteral("%LoginName%");
    qint32 Freq = 10;
    qint32 MaxMsgLength = 500;
    bool SpellCheck = false;
    qint32 Station = 10;  // = ClientStation
    bool AllHistory = false;
    bool ClearOnSend = false;
    QString RecipientListFile;
    QString PresetFile;
    QString PresetSortOrder;
    bool PresetPrompting = false;
    bool ConfirmSend = false;
    bool SmallFont = false;
    bool LargeFont = false;
    bool RemovePresets = false;
    bool RemoveOptions = false;
    bool RemoveLogs = false;
    bool RemoveHelp = false;
    bool RemoveSpell = false;
    bool GroupLabelAfter = false;
    bool MinimizeToTaskBar = false;
    bool WarningPopup = false;
    bool SyncTimeWithServer = true;
    QString DisplayGroup;
    bool NoLoginOption = false;
    QString PresetSelectionDelimiters;
    // Prog1 to Prog5 and Label1 to Label5 of the Presets subkey (index 0 unused).
    QString Prog[6];
    QString Label[6];
    // The send window's place of the Window subkey, twips.
    qint32 Top = 0;
    qint32 Left = 0;
    qint32 Height = 0;
    qint32 Width = 0;
};

// The registry key of the client's settings under both roots.
inline const QString kClientKey = QStringLiteral("SOFTWARE\\Tessarin\\QuillcastNet");

void zlc_get_reg_values();
void zlc_put_reg_values();
void zlc_put_reg_values_to_LM();
