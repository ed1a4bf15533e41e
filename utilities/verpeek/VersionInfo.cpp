#include "utilities/verpeek/VersionInfo.h"

#include "utilities/verpeek/VersionBlock.h"
#include "utilities/verpeek/VersionSources.h"

#include <QFileInfo>

#include <link.h>

namespace {

constexpr qint32 kErrBase = qint32(0x812E7845u);

[[noreturn]] void fail(int step, const char* text)
{
    throw VersionInfoError(kErrBase + step, QString::fromLatin1(text));
}

QString hexByte(quint8 b) { return VersionInfo::ZeroPad(QString::number(b, 16).toUpper(), 2); }

}  // namespace

void VersionInfo::setFileName(const QString& Value)
{
    fileName_ = Value;
    LoadVersionInfo();
}

void VersionInfo::setModuleName(const QString& Value)
{
    moduleName_ = Value;
    LoadVersionInfo();
}

QString VersionInfo::TrimNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString VersionInfo::ZeroPad(const QString& text, int width)
{
    return (QString(width, QLatin1Char('0')) + text).right(width);
}

QString VersionInfo::LoadedModulePath(const QString& name)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (QFileInfo(self).fileName().compare(name, Qt::CaseInsensitive) == 0)
        return self;
    struct Search {
        QString name;
        QString found;
    } search{name, QString()};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            if (!info->dlpi_name || !*info->dlpi_name)
                return 0;
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (QFileInfo(path).fileName().compare(s->name, Qt::CaseInsensitive) != 0)
                return 0;
            s->found = path;
            return 1;
        },
        &search);
    return search.found;
}

void VersionInfo::LoadVersionInfo()
{
    if (!moduleName_.isEmpty()) {
        const QString path = LoadedModulePath(moduleName_);
        if (path.isEmpty())
            fail(0, "Unable to retrieve module handle.");
        fileName_ = path.left(260);
    }
    if (fileName_.isEmpty())
        fail(2, "Either you haven't specified a valid file name, or the module you specified can't be associated "
                "with a file.");
    const QByteArray block = VersionSources::FromFile(fileName_);
    if (block.isEmpty())
        fail(3, "Unable to retrieve the version info size. Perhaps the module name or file name is invalid.");
    block_ = block;
    VersionBlock::Value v;
    if (!VersionBlock::Query(block_, QStringLiteral("\\VarFileInfo\\Translation"), v))
        fail(5, "Unable to retrieve language and code page information.");
    if (v.bytes.size() < 4)
        throw VersionInfoError(9, QStringLiteral("Subscript out of range"));
    const auto b = [&](int i) { return quint8(v.bytes.at(i)); };
    translation_ = hexByte(b(1)) + hexByte(b(0)) + hexByte(b(3)) + hexByte(b(2));
    if (translation_ == QLatin1String("00000000"))
        translation_ = QStringLiteral("040904E4");
    if (!VersionBlock::Query(block_, QStringLiteral("\\"), v) || v.bytes.size() < 52)
        fail(6, "Unable to retrieve fixed file version information.");
    for (int i = 0; i < 13; ++i)
        fixed_[size_t(i)] = quint32(quint8(v.bytes.at(i * 4))) | quint32(quint8(v.bytes.at(i * 4 + 1))) << 8 |
                            quint32(quint8(v.bytes.at(i * 4 + 2))) << 16 | quint32(quint8(v.bytes.at(i * 4 + 3))) << 24;
}

QString VersionInfo::GetStringValue(const QString& key) const
{
    VersionBlock::Value v;
    if (block_.isEmpty() ||
        !VersionBlock::Query(block_, QStringLiteral("\\StringFileInfo\\") + translation_ + QLatin1Char('\\') + key, v))
        return QString();
    return TrimNull(VersionBlock::Text(v));
}

qint32 VersionInfo::Language() const
{
    return translation_.size() == 8 ? translation_.left(4).toInt(nullptr, 16) : 0;
}

qint32 VersionInfo::CodePage() const
{
    return translation_.size() == 8 ? translation_.mid(4).toInt(nullptr, 16) : 0;
}

qint32 VersionInfo::FileFlagsRaw() const { return qint32(fixed_[7] & fixed_[6]); }

QString VersionInfo::FileFlags() const
{
    const quint32 f = quint32(FileFlagsRaw());
    QString out;
    for (const auto& [bit, word] : {std::pair<quint32, const char*>{0x01, "Debug "}, {0x04, "Patched "},
                                    {0x02, "Pre-release "}, {0x08, "Private "}, {0x20, "Special "}})
        if (f & bit)
            out += QLatin1String(word);
    return out;
}

QString VersionInfo::FileOS() const
{
    static const char* const apis[] = {"Win16 API", "PM16 API", "PM32 API", "Win32 API"};
    static const char* const hosts[] = {" on DOS", " on OS2/16", " on OS2/32", " on Windows NT"};
    const quint32 low = fixed_[8] & 0xFFFF, high = fixed_[8] >> 16;
    QString out = low >= 1 && low <= 4 ? QLatin1String(apis[low - 1]) : QStringLiteral("Unknown API");
    if (high >= 1 && high <= 4)
        out += QLatin1String(hosts[high - 1]);
    return out;
}

QString VersionInfo::FileType() const
{
    static const char* const types[] = {"Unknown", "Application", "DLL", "Driver", "Font", "VXD", "", "Static-link library"};
    return fixed_[9] <= 7 ? QLatin1String(types[fixed_[9]]) : QString();
}

QString VersionInfo::FileSubType() const
{
    const quint32 sub = fixed_[10];
    if (fixed_[9] == 3) {
        static const char* const drivers[] = {"Printer", "Keyboard", "Language", "Display", "Mouse", "Network",
                                              "System", "Installable", "Sound", "Communications", "Input Method"};
        return sub >= 1 && sub <= 11 ? QLatin1String(drivers[sub - 1]) : QStringLiteral("Unknown");
    }
    if (fixed_[9] == 4) {
        static const char* const fonts[] = {"Raster", "Vector", "TrueType"};
        return sub >= 1 && sub <= 3 ? QLatin1String(fonts[sub - 1]) : QStringLiteral("Unknown");
    }
    if (fixed_[9] == 5)
        return QString::number(qint32(sub));
    return QStringLiteral("Unknown");
}
