// The presets file: its escaped three-field lines and their round trip, the
// older two-field form's conversion at start-up, and the saves that must not
// happen (a read-only file, a link).
#include "support/FixtureModes.h"
#include "support/ZlTest.h"

#include "client/core/Presets.h"
#include "client/core/QCNet.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace QCNet;

// Drives the preset functions over the globals Settings and PresetTable and compares the file's
// bytes or the table afterwards. Both globals are shared by all tests, so SetUp clears them.
// Entries are used from index 1 to 200, and Settings.PresetFile has to name the file before
// SavePresets or LoadPresets is called; only PrepareStartPresets fills in the default name itself.
class PresetsFile : public ZlTest {
protected:
    void SetUp() override
    {
        ZlTest::SetUp();
        Settings = ClientSettings{};
        // The closing slash matters, because file() appends the name without a separator of its
        // own.
        Settings.DB_Dir = path(QStringLiteral("db/"));
        FixtureModes::Folder(Settings.DB_Dir);
        for (PresetEntry& e : PresetTable)
            e = PresetEntry{};
    }
    QString file() const { return Settings.DB_Dir + QStringLiteral("Presets.txt"); }
};

TEST_F(PresetsFile, ANewFileHoldsTheButtonsRegistryValuesEscaped)
{
    for (int n = 1; n <= 5; ++n)
        Settings.Label[n] = QStringLiteral("Prog %1").arg(n);
    Settings.Label[1] = QStringLiteral("Door/Gate");
    Settings.Prog[1] = QStringLiteral("Open \"now\"");
    PrepareStartPresets();
    EXPECT_EQ(Settings.PresetFile, file());
    const QByteArray bytes = readFile(file());
    const QList<QByteArray> lines = bytes.split('\n');
    // The file has 200 lines although only five buttons carry a label; the rest are written as
    // three empty fields.
    EXPECT_EQ(bytes.count("\r\n"), 200);
    // The digits after the backslash are the character's decimal code: 47 for the slash and 34 for
    // the quote, where octal would be 057 and 042. The \r stays at the end because the split is on
    // \n alone.
    EXPECT_EQ(lines.at(0), QByteArray("\"Door\\047Gate\",\"Open \\034now\\034\",\"\"\r"));
    EXPECT_EQ(lines.at(1), QByteArray("\"Prog 2\",\"\",\"\"\r"));
    EXPECT_EQ(lines.at(199), QByteArray("\"\",\"\",\"\"\r"));
}

TEST_F(PresetsFile, TextsComeBackUnchangedAfterASaveAndALoad)
{
    Settings.PresetFile = file();
    // Each text holds something the line format could trip over: a line break and quotes, a slash
    // and a comma, characters outside ASCII, characters outside the code page, and a backslash
    // that could be read as the start of an escape.
    const QString texts[] = {QStringLiteral("line one\r\nline \"two\""), QStringLiteral("a/b, c"),
                             QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("\u4e2d\u6587 beyond the code page"),
                             QStringLiteral("back\\slash")};
    for (int i = 0; i < 5; ++i) {
        PresetTable[i + 1].Description = QStringLiteral("d%1").arg(i);
        PresetTable[i + 1].Message = texts[i];
        PresetTable[i + 1].Recipient = QStringLiteral("grp/%1").arg(i);
    }
    SavePresets();
    // Without this clearing, a load that did nothing would still pass, since the table would hold
    // the saved texts.
    for (PresetEntry& e : PresetTable)
        e = PresetEntry{};
    LoadPresets();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(PresetTable[i + 1].Message, texts[i]) << i;
        EXPECT_EQ(PresetTable[i + 1].Recipient, QStringLiteral("grp/%1").arg(i));
    }
    // The table was emptied above, so it is the load that numbers the entries, with a leading
    // space in the text.
    EXPECT_EQ(PresetTable[200].Number, QStringLiteral(" 200"));
}

// Whatever the umask and the older file's mode, the file is 0640.
TEST_F(PresetsFile, TheFileIsForOwnerAndGroupOnly)
{
    Settings.PresetFile = file();
    // A file that is missing gives mode 0, which can never equal 0640.
    const auto mode = [this] {
        struct stat st {};
        return ::stat(QFile::encodeName(file()).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    // With this umask an ordinary new file would be readable by others, 0644. The umask belongs to
    // the whole process and is put back before the last check.
    const mode_t before = ::umask(022);
    SavePresets();
    EXPECT_EQ(mode(), 0640u) << std::oct << mode();
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0666), 0);
    SavePresets();
    ::umask(before);
    EXPECT_EQ(mode(), 0640u) << std::oct << mode();
}

TEST_F(PresetsFile, TheOlderFormIsConvertedOnlyWhenItsFirstLineHoldsOneComma)
{
    Settings.PresetFile = file();
    // The first line holds a single comma, the one between its fields, so the file counts as the
    // older form. The 200 lines checked below show that it was rewritten in full, not only loaded.
    writeFile(file(), "\"Lunch\",\"Gone to lunch\"\r\n\"Back\",\"Back at 2\"\r\n");
    PrepareStartPresets();
    LoadPresets();
    EXPECT_EQ(PresetTable[1].Description, QStringLiteral("Lunch"));
    EXPECT_EQ(PresetTable[2].Message, QStringLiteral("Back at 2"));
    EXPECT_EQ(readFile(file()).count("\r\n"), 200);

    // A comma inside the first text: read as the current form as it stands.
    writeFile(file(), "\"Lunch, late\",\"Gone\"\r\n");
    for (PresetEntry& e : PresetTable)
        e = PresetEntry{};
    PrepareStartPresets();
    EXPECT_EQ(readFile(file()), QByteArray("\"Lunch, late\",\"Gone\"\r\n"));
}

TEST_F(PresetsFile, ASaveThatCannotWriteLeavesTheFileAndKeepsTheTable)
{
    Settings.PresetFile = file();
    writeFile(file(), "\"kept\",\"\",\"\"\r\n");
    const QString target = path(QStringLiteral("elsewhere.txt"));
    writeFile(target, "untouched");
    const QString link = path(QStringLiteral("link.txt"));
    QFile::link(target, link);
    PresetTable[1].Description = QStringLiteral("changed");
    // One name is a link to another file and the other is a folder. A save that followed the link
    // would change the target's text checked below.
    for (const QString& name : {link, path(QStringLiteral("db"))}) {
        Settings.PresetFile = name;
        SavePresets();
    }
    EXPECT_EQ(readFile(target), QByteArray("untouched"));
    EXPECT_EQ(PresetTable[1].Description, QStringLiteral("changed"));
    // A read-only folder: the file stays as it was (root may write anyway).
    Settings.PresetFile = file();
    QFile::setPermissions(Settings.DB_Dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permissions do not bind root, for whom the save would succeed, so the check is left out
    // there.
    if (::geteuid() != 0) {
        SavePresets();
        EXPECT_EQ(readFile(file()), QByteArray("\"kept\",\"\",\"\"\r\n"));
    }
    // Write permission is given back so that the folder's contents can be changed or removed
    // again.
    QFile::setPermissions(Settings.DB_Dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(PresetsFile, AShortFileFillsTheFirstEntriesAndALongOneStopsAtTwoHundred)
{
    Settings.PresetFile = file();
    QByteArray many;
    // Fifty lines more than the table takes. Loading has to stop at entry 200 and not write past
    // it.
    for (int n = 1; n <= 250; ++n)
        many += QStringLiteral("\"d%1\",\"m%1\",\"\"\r\n").arg(n).toUtf8();
    writeFile(file(), many);
    LoadPresets();
    EXPECT_EQ(PresetTable[200].Description, QStringLiteral("d200"));
    writeFile(file(), "\"only\",\"one\",\"\"\r\n");
    LoadPresets();
    EXPECT_EQ(PresetTable[1].Description, QStringLiteral("only"));
    // The table is not cleared between the two loads, so d2 is left from the long file: a load
    // overwrites only as many entries as the file has lines.
    EXPECT_EQ(PresetTable[2].Description, QStringLiteral("d2"));
}

}  // namespace
