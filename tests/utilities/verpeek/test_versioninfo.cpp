// The version reader: the notes the build writes into our programs (as
// readelf shows them too), a hand-made PE file's resource, the first
// translation and the 0/0 rule, names matched case-blind, the seven load
// errors, the word tables of the fixed record, the text helpers, and cut or
// damaged files that give errors, never a crash.
#include "utilities/verpeek/VersionBlock.h"
#include "utilities/verpeek/VersionInfo.h"
#include "utilities/verpeek/VersionSources.h"

#include "VersionFixtures.h"
#include "support/ZlTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

using namespace fixtures;

// Checks the reader at three depths. Most tests load a file through setFileName, which throws a
// numbered VersionInfoError on failure, and then read the getters. The word table test loads
// nothing and writes the fixed record's fields straight into the object. The damage test goes
// below the class: VersionSources::FromBytes takes the version block out of a file's bytes, and
// VersionBlock::Query finds a value in that block by its path. The fixture functions build the PE
// files and blocks, so each test can leave out or spoil exactly one part.
class VersionInfoTest : public ZlTest {
protected:
    // Returns the full path, so that a file can be made inside the call that loads it.
    QString write(const QString& name, const QByteArray& data)
    {
        writeFile(path(name), data);
        return path(name);
    }
    // Turns the thrown error into its number, with 0 for a load that succeeds, and checks the
    // error's source on every failure. An exception of another type passes through and fails the
    // test.
    static qint32 loadError(VersionInfo& v, const QString& file)
    {
        try {
            v.setFileName(file);
        } catch (const VersionInfoError& e) {
            EXPECT_EQ(e.Source, QStringLiteral("VersionInfo"));
            return e.Number;
        }
        return 0;
    }
};

TEST_F(VersionInfoTest, OurProgramsCarryTheirVersionNote)
{
    VersionInfo v;
    v.setFileName(program(QStringLiteral("zlsnpp")));
    EXPECT_EQ(v.FileVersion(), QStringLiteral("10.0.0.0"));
    EXPECT_EQ(v.ProductVersion(), QStringLiteral("10.0.0.0"));
    EXPECT_EQ(v.CompanyName(), QStringLiteral("Tessarin"));
    EXPECT_EQ(v.ProductName(), QStringLiteral("Zephlink"));
    EXPECT_EQ(v.InternalName(), QStringLiteral("zlsnpp"));
    EXPECT_EQ(v.OriginalFileName(), QStringLiteral("zlsnpp"));
    EXPECT_EQ(v.Language(), 1033);
    EXPECT_EQ(v.CodePage(), 1252);
    EXPECT_EQ(v.FileType(), QStringLiteral("Application"));
    EXPECT_EQ(v.FileOS(), QStringLiteral("Unknown API"));
    EXPECT_EQ(v.Comments(), QString());
    QProcess readelf;
    // A second, independent reader: it shows that the note is well-formed ELF and not just
    // something our own code understands.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-n"), program(QStringLiteral("zlsnpp"))});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QByteArray notes = readelf.readAllStandardOutput();
    EXPECT_TRUE(notes.contains(".note.zephlink.version")) << notes.toStdString();
    EXPECT_TRUE(notes.contains("Zephlink"));
}

// The README promises a version note in every program of the program
// folder: the administration program once had none.
TEST_F(VersionInfoTest, EveryProgramOfTheProgramFolderCarriesItsNote)
{
    // Collects what was really examined; without the checks after the loop, a folder in which
    // every file was skipped would pass.
    QStringList checked;
    const QDir bin(binDir());
    for (const QFileInfo& f : bin.entryInfoList(QDir::Files | QDir::Executable)) {
        // The magic below is written as two literals because a hex escape takes every hex digit
        // that follows, and the E of ELF is one. Links, names with a suffix and files that are not
        // ELF are passed over.
        QFile file(f.filePath());
        // zldiag is the tests' own tool, built beside the programs.
        if (f.fileName() == QLatin1String("zldiag") || f.isSymLink() || !f.suffix().isEmpty() ||
            !file.open(QIODevice::ReadOnly) ||
            file.read(4) != QByteArray("\x7f" "ELF"))
            continue;
        VersionInfo v;
        EXPECT_EQ(loadError(v, f.filePath()), 0) << f.fileName().toStdString();
        // The note must name its own program, so a note copied from another program fails here.
        EXPECT_EQ(v.InternalName(), f.fileName());
        EXPECT_EQ(v.FileVersion(), QStringLiteral("10.0.0.0")) << f.fileName().toStdString();
        checked << f.fileName();
    }
    EXPECT_TRUE(checked.contains(QStringLiteral("zladmin"))) << checked.join(' ').toStdString();
    EXPECT_TRUE(checked.contains(QStringLiteral("zlmonitor")));
}

TEST_F(VersionInfoTest, APeResourceWithTheFirstTranslationAndCaseBlindNames)
{
    // The table's key matches only the first translation. A reader that took the second, 0409 with
    // 04E4, would look for a table that this block does not have and find no strings.
    const QByteArray b = block(QStringLiteral("040704B0"),
                               {{"FileVersion", "1.2.3.4"}, {"OriginalFilename", "tool.exe"}, {"Comments", "a\0b"}},
                               {{0x0407, 0x04B0}, {0x0409, 0x04E4}});
    VersionInfo v;
    v.setFileName(write("tool.exe", peFile(b)));
    EXPECT_EQ(v.FileVersion(), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(v.OriginalFileName(), QStringLiteral("tool.exe"));
    EXPECT_EQ(v.Comments(), QStringLiteral("a"));
    EXPECT_EQ(v.Language(), 0x0407);
    EXPECT_EQ(v.CodePage(), 0x04B0);
    EXPECT_EQ(v.FileOS(), QStringLiteral("Win32 API on Windows NT"));

    // Language 0 with code page 0 reads the US English table.
    VersionInfo zero;
    // The pair 0/0 taken literally would ask for table 00000000, which is not there. The reader
    // goes to 040904E4 instead and also reports that pair, 1033 and 1252, as its language and code
    // page.
    zero.setFileName(write("zero.dll", peFile(block(QStringLiteral("040904E4"), {{"FileVersion", "9"}}, {{0, 0}}))));
    EXPECT_EQ(zero.FileVersion(), QStringLiteral("9"));
    EXPECT_EQ(zero.Language(), 1033);
    EXPECT_EQ(zero.CodePage(), 1252);
}

TEST_F(VersionInfoTest, TheSevenLoadErrors)
{
    VersionInfo v;
    // The numbers have the top bit set, so they are negative as qint32; the cast makes both sides
    // the same signed value.
    EXPECT_EQ(loadError(v, QString()), qint32(0x812E7847u));
    EXPECT_EQ(loadError(v, path("missing")), qint32(0x812E7848u));
    // A readable file with no version data gives the same number as a missing file, so callers
    // cannot tell the two apart by it.
    EXPECT_EQ(loadError(v, write("plain.exe", "just text")), qint32(0x812E7848u));
    // After nothing but failed loads the getters still answer, with empty text, zeros or the
    // unknown words, and do not throw.
    EXPECT_EQ(v.FileVersion(), QString());
    EXPECT_EQ(v.Language(), 0);
    EXPECT_EQ(v.CodePage(), 0);
    EXPECT_EQ(v.FileOS(), QStringLiteral("Unknown API"));
    EXPECT_EQ(v.FileType(), QStringLiteral("Unknown"));
    EXPECT_EQ(v.FileSubType(), QStringLiteral("Unknown"));
    // With an empty translation list block() leaves out VarFileInfo altogether, while the fixed
    // record and the strings are there.
    EXPECT_EQ(loadError(v, write("notrans.dll", peFile(block(QStringLiteral("040904E4"), {{"FileVersion", "1"}}, {})))),
              qint32(0x812E784Au));
    // The reverse case: the translation is present, but the root node has a value of length zero.
    EXPECT_EQ(loadError(v, write("nofixed.dll", peFile(block(QStringLiteral("040904E4"), {}, {{0x409, 0x4E4}}, false)))),
              qint32(0x812E784Bu));
    VersionInfo m;
    // A good load first, so that the failed module lookup below has a file name it could wrongly
    // replace.
    m.setFileName(program(QStringLiteral("zlreg")));
    try {
        m.setModuleName(QStringLiteral("libnot-loaded-here.so"));
        // Reached only if the call above does not throw.
        ADD_FAILURE() << "no error";
    } catch (const VersionInfoError& e) {
        EXPECT_EQ(e.Number, qint32(0x812E7845u));
    }
    // A module that is not found leaves the earlier file name in place.
    EXPECT_EQ(m.FileName(), program(QStringLiteral("zlreg")));
    // A module of this process: the test program itself, by its file name.
    VersionInfo self;
    EXPECT_EQ(loadError(self, QString()), qint32(0x812E7847u));
    try {
        self.setModuleName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', -1));
    } catch (const VersionInfoError& e) {
        EXPECT_EQ(e.Number, qint32(0x812E7848u));  // found, but tests carry no note
    }
    // Holds whether or not the load threw: once the module is found its full path is kept, even if
    // no version can be read from it.
    EXPECT_EQ(self.FileName(), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
}

TEST_F(VersionInfoTest, WordsOfTheFixedRecord)
{
    // The OS value is read in halves: 0x10004 is 4 (Win32) on 1 (DOS), 0x40000 has no known API
    // but a known system, and 0x1 names no system. The subtype depends on the type: 7 means System
    // for a driver, 3 means TrueType for a font, and a VXD shows the bare number, signed, so
    // 0xFFFFFFFE reads -2. Each flag word brings its own trailing blank.
    const struct {
        quint32 mask, flags, os, type, sub;
        const char *flagText, *osText, *typeText, *subText;
    } rows[] = {
        {0x3F, 0x3F, 0x10004, 3, 7, "Debug Patched Pre-release Private Special ", "Win32 API on DOS", "Driver", "System"},
        {0x00, 0x3F, 0x30003, 4, 3, "", "PM32 API on OS2/32", "Font", "TrueType"},
        {0x3F, 0x03, 0x40000, 5, 0xFFFFFFFE, "Debug Pre-release ", "Unknown API on Windows NT", "VXD", "-2"},
        {0x3F, 0x10, 0x50000, 6, 1, "", "Unknown API", "", "Unknown"},
        {0x3F, 0x00, 0x1, 2, 9, "", "Win16 API", "DLL", "Unknown"},
        {0x3F, 0x00, 0x2, 7, 0, "", "PM16 API", "Static-link library", "Unknown"},
        {0x3F, 0x00, 0x0, 3, 12, "", "Unknown API", "Driver", "Unknown"},
    };
    for (const auto& r : rows) {
        VersionInfo v;
        // Indexes 6 to 10 follow the order in which fixedInfo() writes the record, after the
        // signature, structure version and the two pairs of version numbers.
        v.Fixed()[6] = r.mask;
        v.Fixed()[7] = r.flags;
        v.Fixed()[8] = r.os;
        v.Fixed()[9] = r.type;
        v.Fixed()[10] = r.sub;
        EXPECT_EQ(v.FileFlags(), QLatin1String(r.flagText)) << r.flags;
        EXPECT_EQ(v.FileOS(), QLatin1String(r.osText)) << r.os;
        EXPECT_EQ(v.FileType(), QLatin1String(r.typeText)) << r.type;
        EXPECT_EQ(v.FileSubType(), QLatin1String(r.subText)) << r.sub;
        // Only flags that the mask declares valid count: 0x3F under mask 0 gives 0, and 0x03 under
        // mask 0x3F gives 3.
        EXPECT_EQ(v.FileFlagsRaw(), qint32(r.mask & r.flags));
    }
    EXPECT_EQ(VersionInfo::ZeroPad(QStringLiteral("A"), 2), QStringLiteral("0A"));
    EXPECT_EQ(VersionInfo::ZeroPad(QStringLiteral("1F"), 2), QStringLiteral("1F"));
    EXPECT_EQ(VersionInfo::TrimNull(QStringLiteral("ab")), QStringLiteral("ab"));
    // A null at the very start gives an empty string, not the text after it.
    EXPECT_EQ(VersionInfo::TrimNull(QString(QChar(0)) + QStringLiteral("ab")), QString());
    EXPECT_EQ(VersionInfo::TrimNull(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("a"));
}

// Every cut of a PE file and of one of our programs, and bytes turned over
// through the headers: an answer or nothing, never a crash.
TEST_F(VersionInfoTest, CutAndDamagedFilesNeverCrash)
{
    const QByteArray pe = peFile(block(QStringLiteral("040904E4"), {{"FileVersion", "1.2.3.4"}}, {{0x409, 0x4E4}}));
    // The results are dropped on purpose: the test passes if the process survives every call.
    for (qsizetype n = 0; n < pe.size(); n += 3)
        VersionSources::FromBytes(pe.left(n));
    QByteArray elf = readFile(program(QStringLiteral("zlreg")));
    // The whole file must give a block first, or the cuts below would prove nothing.
    ASSERT_FALSE(VersionSources::FromBytes(elf).isEmpty());
    // The step grows with the file so that at most 97 cuts are tried: 970000 bytes give a step of
    // 10001.
    for (qsizetype n = 0; n < elf.size(); n += elf.size() / 97 + 1)
        VersionSources::FromBytes(elf.left(n));
    // 0x300 bytes cover the 0x200 of headers, the resource tree of 0x58 bytes and the start of the
    // version block. Each turn spoils one byte of a fresh copy, so damage does not add up.
    for (qsizetype at = 0; at < 0x300 && at < pe.size(); ++at) {
        QByteArray damaged = pe;
        damaged[at] = char(0xFF);
        // This may be empty or nonsense, and Query has to cope with either.
        const QByteArray b = VersionSources::FromBytes(damaged);
        VersionBlock::Value v;
        VersionBlock::Query(b, QStringLiteral("\\StringFileInfo\\040904E4\\FileVersion"), v);
    }
    QByteArray b = block(QStringLiteral("040904E4"), {{"FileVersion", "1"}}, {{0x409, 0x4E4}});
    // The bare block, without the PE file around it, so that every length, type and key byte
    // reaches Query directly.
    for (qsizetype at = 0; at < b.size(); ++at) {
        QByteArray damaged = b;
        damaged[at] = char(0xFF);
        VersionBlock::Value v;
        VersionBlock::Query(damaged, QStringLiteral("\\StringFileInfo\\040904E4\\FileVersion"), v);
        // left(at) ends just before the changed byte, so this call sees the intact block cut at
        // each length, beginning with an empty one.
        VersionBlock::Query(damaged.left(at), QStringLiteral("\\VarFileInfo\\Translation"), v);
    }
}

}  // namespace
