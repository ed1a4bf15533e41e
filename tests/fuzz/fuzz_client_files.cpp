// The desktop client's own files, each given the input: serverlist.txt
// (which may redirect to the list of another folder), Presets.txt in its
// current and its older form, and the readings of a registry text. The
// server list stays in its bounds, the presets read back the same after a
// save, an older file converts to what the older reader read, and a value
// the client writes reads back as itself.
#include "FuzzDatabase.h"

#include "client/core/Presets.h"
#include "client/core/QCNet.h"
#include "client/core/RegistryConversions.h"
#include "client/core/ServerList.h"
#include "shared/log/ZlError.h"
#include "shared/text/mdlZLCommonText.h"
#include "support/FixtureModes.h"

namespace {

using QCNet::PresetTable;

// The presets after a load, entry by entry.
QList<QStringList> table()
{
    QList<QStringList> out;
    for (int n = 1; n <= QCNet::kPresetCount; ++n)
        out << QStringList{PresetTable[n].Number, PresetTable[n].Description, PresetTable[n].Message,
                           PresetTable[n].Recipient};
    return out;
}

void clearTable()
{
    for (QCNet::PresetEntry& e : PresetTable)
        e = {};
}

void serverList(const QByteArray& bytes)
{
    // A first line "redirect, sub/" reads the list of sub/, a folder of the
    // working folder (the home while the list is read), which holds two
    // servers.
    const QString home = fuzz::Home() + QLatin1Char('/');
    fuzz::WriteFile(home + QStringLiteral("serverlist.txt"), bytes);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(home);
    const QList<QCNet::ServerEntry> servers = QCNet::ReadServerList(home);
    QDir::setCurrent(cwd);
    ZL_FUZZ_CHECK(servers.size() <= 1000);
    for (const QCNet::ServerEntry& e : servers) {
        ZL_FUZZ_CHECK(!mdlZLCommon::TrimBlanks(e.name).isEmpty());
        ZL_FUZZ_CHECK(e.folder.endsWith(QLatin1Char('/')));
        ZL_FUZZ_CHECK(e.name.size() <= 1000 && e.folder.size() <= 1001);
    }
}

void presets(const QByteArray& bytes)
{
    const QString file = fuzz::Home() + QStringLiteral("/Presets.txt");
    QCNet::Settings.PresetFile = file;

    fuzz::WriteFile(file, bytes);
    clearTable();
    QCNet::LoadPresets();
    const QList<QStringList> loaded = table();
    QCNet::SavePresets();
    clearTable();
    QCNet::LoadPresets();
    ZL_FUZZ_CHECK(table() == loaded);

    // The older form: what its reader takes is what the converted file holds.
    fuzz::WriteFile(file, bytes);
    clearTable();
    QCNet::LoadOldPresets();
    const QList<QStringList> old = table();
    const bool converts = QString::fromLatin1(bytes).section(QLatin1Char('\n'), 0, 0).count(QLatin1Char(',')) == 1;
    clearTable();
    QCNet::PrepareStartPresets();
    if (converts) {
        clearTable();
        QCNet::LoadPresets();
        const QList<QStringList> now = table();
        for (int i = 0; i < QCNet::kPresetCount; ++i) {
            ZL_FUZZ_CHECK(now[i][1] == old[i][1] && now[i][2] == old[i][2]);
            ZL_FUZZ_CHECK(now[i][3].isEmpty());
        }
    }
}

void registryText(const QString& text)
{
    using namespace RegistryConversions;
    TrueWord(text);
    WordOrNumber(text);
    Trimmed(text);
    try {
        const qint32 n = Number(text);
        ZL_FUZZ_CHECK(Number(QString::number(n)) == n);
    } catch (const ZlError& e) {
        ZL_FUZZ_CHECK(e.number == 6);
    }
    for (bool flag : {false, true}) {
        ZL_FUZZ_CHECK(TrueWord(FlagText(flag)) == flag);
        ZL_FUZZ_CHECK(WordOrNumber(FlagText(flag)) == flag);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Setup();
    static const bool ready = [] {
        const QString sub = fuzz::Home() + QStringLiteral("/sub/");
        FixtureModes::Folder(sub);
        fuzz::WriteFile(sub + QStringLiteral("serverlist.txt"), "North, /srv/north\r\nSouth,/srv/south/\r\n");
        QCNet::Settings.DB_Dir = fuzz::Home() + QLatin1Char('/');
        return true;
    }();
    (void)ready;
    fuzz::Input in(data, size);
    const QByteArray bytes = in.rest();
    serverList(bytes);
    presets(bytes);
    registryText(Cp1252::decodeOutside(bytes));
    return 0;
}
