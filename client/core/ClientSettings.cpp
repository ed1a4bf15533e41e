// The reader and the writers of the client settings record.
#include "client/core/ClientSettings.h"

#include "client/core/QCNet.h"
#include "client/core/RegistryConversions.h"
#include "shared/log/ErrorGuard.h"
#include "shared/registry/mdlZLRegistry.h"
#include "shared/text/mdlZLCommonScramble.h"

#include <QCoreApplication>

namespace {

using namespace RegistryConversions;

enum class Reading { TrueWord, Number, Trimmed, WordOrNumber, AsStored, Unscrambled };

struct Field {
    const char* name;
    Reading reading;
    QString* text = nullptr;
    bool* flag = nullptr;
    qint32* number = nullptr;
};

// The values of both passes, in the reader's order.
QList<Field> PassFields(ClientSettings& s)
{
    QList<Field> f = {
        {"DB_Dir", Reading::Trimmed, &s.DB_Dir},
        {"DB_Password", Reading::Unscrambled, &s.DB_Password},
        {"Sender", Reading::AsStored, &s.Sender},
        {"Freq", Reading::Number, nullptr, nullptr, &s.Freq},
        {"MaxMsgLength", Reading::Number, nullptr, nullptr, &s.MaxMsgLength},
        {"SpellCheck", Reading::TrueWord, nullptr, &s.SpellCheck},
        {"Station", Reading::Number, nullptr, nullptr, &s.Station},
        {"AllHistory", Reading::TrueWord, nullptr, &s.AllHistory},
        {"ClearOnSend", Reading::TrueWord, nullptr, &s.ClearOnSend},
        {"RecipientListFile", Reading::Trimmed, &s.RecipientListFile},
        {"PresetFile", Reading::Trimmed, &s.PresetFile},
        {"PresetSortOrder", Reading::Trimmed, &s.PresetSortOrder},
        {"PresetPrompting", Reading::TrueWord, nullptr, &s.PresetPrompting},
        {"ConfirmSend", Reading::TrueWord, nullptr, &s.ConfirmSend},
        {"SmallFont", Reading::TrueWord, nullptr, &s.SmallFont},
        {"LargeFont", Reading::TrueWord, nullptr, &s.LargeFont},
        {"RemovePresets", Reading::TrueWord, nullptr, &s.RemovePresets},
        {"RemoveOptions", Reading::TrueWord, nullptr, &s.RemoveOptions},
        {"RemoveLogs", Reading::TrueWord, nullptr, &s.RemoveLogs},
        {"RemoveHelp", Reading::TrueWord, nullptr, &s.RemoveHelp},
        {"RemoveSpell", Reading::TrueWord, nullptr, &s.RemoveSpell},
        {"GroupLabelAfter", Reading::TrueWord, nullptr, &s.GroupLabelAfter},
        {"MinimizeToTaskBar", Reading::TrueWord, nullptr, &s.MinimizeToTaskBar},
        {"WarningPopup", Reading::TrueWord, nullptr, &s.WarningPopup},
        {"SyncTimeWithServer", Reading::TrueWord, nullptr, &s.SyncTimeWithServer},
        {"DisplayGroup", Reading::Trimmed, &s.DisplayGroup},
        {"NoLoginOption", Reading::WordOrNumber, nullptr, &s.NoLoginOption},
        {"PresetSelectionDelimiters", Reading::Trimmed, &s.PresetSelectionDelimiters},
    };
    return f;
}

void Store(const Field& f, const QString& text)
{
    switch (f.reading) {
    case Reading::TrueWord:
        *f.flag = TrueWord(text);
        break;
    case Reading::Number:
        *f.number = Number(text);
        break;
    case Reading::Trimmed:
        *f.text = Trimmed(text);
        break;
    case Reading::AsStored:
        *f.text = text;
        break;
    case Reading::Unscrambled:
        *f.text = mdlZLCommon::Unscramble(text);
        break;
    case Reading::WordOrNumber:
        // A text that is neither keeps the field as it was.
        if (const auto v = WordOrNumber(text))
            *f.flag = *v;
        break;
    }
}

// One pass over a root: every value present there replaces the field.
void ReadPass(qint32 root)
{
    using namespace mdlZLRegistry;
    ClientSettings& s = QCNet::Settings;
    const auto query = [root](const QString& key, const QString& name) {
        return root == HKEY_LOCAL_MACHINE ? QueryValueLM(key, name) : QueryValueCU(key, name);
    };
    const auto present = [root](const QString& key, const QString& name) {
        return ValueExists(key, name, root) == QLatin1String("True");
    };
    for (const Field& f : PassFields(s)) {
        const QString name = QLatin1String(f.name);
        Guarded("zlc_get_reg_values", [&] {
            if (present(kClientKey, name))
                Store(f, query(kClientKey, name));
        });
        if (root == HKEY_LOCAL_MACHINE && name == QLatin1String("DB_Password")) {
            QCNet::UseSqlServer = WordOrNumber(QueryValueLM(ProductKey, QStringLiteral("UseSqlServer"))).value_or(false);
        }
        // A display group of the client's own means its users are known: the
        // login window is offered again unless this pass says otherwise.
        if (name == QLatin1String("DisplayGroup") && present(kClientKey, name))
            s.NoLoginOption = false;
    }
    const QString presets = kClientKey + QStringLiteral("\\Presets");
    for (int n = 1; n <= 5; ++n)
        for (const auto& button : {std::pair{"Prog", &s.Prog[n]}, std::pair{"Label", &s.Label[n]}}) {
            QString* const target = button.second;
            const QString name = QLatin1String(button.first) + QString::number(n);
            Guarded("zlc_get_reg_values", [&] {
                if (present(presets, name))
                    *target = Trimmed(query(presets, name));
            });
        }
}

void ReadWindowPass()
{
    using namespace mdlZLRegistry;
    ClientSettings& s = QCNet::Settings;
    const QString key = kClientKey + QStringLiteral("\\Window");
    for (const auto& value : {std::pair{"Top", &s.Top}, std::pair{"Left", &s.Left}, std::pair{"Height", &s.Height},
                              std::pair{"Width", &s.Width}})
        Guarded("zlc_get_reg_values", [&, name = value.first, target = value.second] {
            if (ValueExists(key, QLatin1String(name), HKEY_CURRENT_USER) == QLatin1String("True"))
                *target = Number(QueryValueCU(key, QLatin1String(name)));
        });
}

// The values both writers store, in their order, with the account skips.
QList<std::pair<QString, QString>> WrittenValues()
{
    const ClientSettings& s = QCNet::Settings;
    QList<std::pair<QString, QString>> v;
    const auto put = [&v](const char* name, const QString& text) { v.append({QLatin1String(name), text}); };
    put("DB_Dir", s.DB_Dir);
    put("DB_Password", mdlZLCommon::Scramble(s.DB_Password));
    if (!QCNet::SenderFromAccount)
        put("Sender", s.Sender);
    put("Freq", QString::number(s.Freq));
    put("MaxMsgLength", QString::number(s.MaxMsgLength));
    put("SpellCheck", FlagText(s.SpellCheck));
    if (!QCNet::StationFromAccount)
        put("Station", QString::number(s.Station));
    put("ClearOnSend", FlagText(s.ClearOnSend));
    put("RecipientListFile", s.RecipientListFile);
    put("SmallFont", FlagText(s.SmallFont));
    put("LargeFont", FlagText(s.LargeFont));
    put("RemovePresets", FlagText(s.RemovePresets));
    put("RemoveOptions", FlagText(s.RemoveOptions));
    put("RemoveLogs", FlagText(s.RemoveLogs));
    put("RemoveHelp", FlagText(s.RemoveHelp));
    put("RemoveSpell", FlagText(s.RemoveSpell));
    put("GroupLabelAfter", FlagText(s.GroupLabelAfter));
    put("MinimizeToTaskBar", FlagText(s.MinimizeToTaskBar));
    put("WarningPopup", FlagText(s.WarningPopup));
    if (!QCNet::PresetFileFromAccount)
        put("PresetFile", s.PresetFile);
    put("PresetSortOrder", s.PresetSortOrder);
    put("PresetPrompting", FlagText(s.PresetPrompting));
    put("ConfirmSend", FlagText(s.ConfirmSend));
    if (!QCNet::DisplayGroupFromAccount)
        put("DisplayGroup", s.DisplayGroup);
    return v;
}

void WriteValues(qint32 root, const char* procedure)
{
    for (const auto& value : WrittenValues())
        Guarded(procedure, [&, &name = value.first, &text = value.second] {
            if (root == HKEY_LOCAL_MACHINE)
                mdlZLRegistry::SetValue(kClientKey, name, VbValue(text), REG_SZ);
            else
                mdlZLRegistry::SetValueCU(kClientKey, name, VbValue(text), REG_SZ);
        });
}

}  // namespace

void zlc_get_reg_values()
{
    using namespace mdlZLRegistry;
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    ClientSettings fresh;
    QCNet::Settings = fresh;
    ClientSettings& s = QCNet::Settings;
    s.LockSettings = TrueWord(QueryValueLM(kClientKey, QStringLiteral("LockSettings")));
    ReadPass(HKEY_LOCAL_MACHINE);
    QCoreApplication::processEvents();
    if (!s.LockSettings) {
        ReadPass(HKEY_CURRENT_USER);
        QCoreApplication::processEvents();
    }
    ReadWindowPass();
    for (int n = 1; n <= 5; ++n)
        if (s.Label[n].isEmpty())
            s.Label[n] = QStringLiteral("Prog %1").arg(n);
}

void zlc_put_reg_values()
{
    using namespace mdlZLRegistry;
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    Guarded("zlc_put_reg_values", [] {
        if (mdlZLCommon::RegistryWritable()) {
            CreateKey(kClientKey, HKEY_LOCAL_MACHINE);
            SetValue(kClientKey, QStringLiteral("LockSettings"), VbValue(FlagText(false)), REG_SZ);
        }
        CreateKey(kClientKey, HKEY_CURRENT_USER);
    });
    WriteValues(HKEY_CURRENT_USER, "zlc_put_reg_values");
    QCoreApplication::processEvents();
}

void zlc_put_reg_values_to_LM()
{
    using namespace mdlZLRegistry;
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    Guarded("zlc_put_reg_values_to_LM", [] {
        CreateKey(kClientKey, HKEY_LOCAL_MACHINE);
        SetValue(kClientKey, QStringLiteral("LockSettings"), VbValue(FlagText(true)), REG_SZ);
    });
    WriteValues(HKEY_LOCAL_MACHINE, "zlc_put_reg_values_to_LM");
    QCoreApplication::processEvents();
}
