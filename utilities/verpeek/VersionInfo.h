// The version details of one file, or of a module loaded in this process: setting FileName or
// ModuleName loads its version block (ELF note or PE resource) with the first translation's key
// and the fixed file information; the string members read the string table under that key, the
// others show the fixed record as numbers and words. A failed load throws VersionInfoError
// (0x812E7845 to 0x812E784B, source "VersionInfo"); the read members never fail.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <stdexcept>

class VersionInfoError : public std::runtime_error {
public:
    VersionInfoError(qint32 number, const QString& description)
        : std::runtime_error(description.toStdString()), Number(number), Description(description)
    {
    }
    qint32 Number;
    QString Description;
    QString Source = QStringLiteral("VersionInfo");
};

class VersionInfo {
public:
    void setFileName(const QString& Value);
    QString FileName() const { return fileName_; }
    void setModuleName(const QString& Value);
    QString ModuleName() const { return moduleName_; }

    qint32 Language() const;
    qint32 CodePage() const;
    QString CompanyName() const { return GetStringValue(QStringLiteral("CompanyName")); }
    QString FileDescription() const { return GetStringValue(QStringLiteral("FileDescription")); }
    QString FileVersion() const { return GetStringValue(QStringLiteral("FileVersion")); }
    QString InternalName() const { return GetStringValue(QStringLiteral("InternalName")); }
    QString LegalCopyright() const { return GetStringValue(QStringLiteral("LegalCopyright")); }
    QString OriginalFileName() const { return GetStringValue(QStringLiteral("OriginalFileName")); }
    QString ProductName() const { return GetStringValue(QStringLiteral("ProductName")); }
    QString ProductVersion() const { return GetStringValue(QStringLiteral("ProductVersion")); }
    QString LegalTrademarks() const { return GetStringValue(QStringLiteral("LegalTrademarks")); }
    QString LegalTrademarks1() const { return GetStringValue(QStringLiteral("LegalTrademarks1")); }
    QString LegalTrademarks2() const { return GetStringValue(QStringLiteral("LegalTrademarks2")); }
    QString Comments() const { return GetStringValue(QStringLiteral("Comments")); }
    QString PrivateBuild() const { return GetStringValue(QStringLiteral("PrivateBuild")); }
    QString SpecialBuild() const { return GetStringValue(QStringLiteral("SpecialBuild")); }
    qint32 FileFlagsRaw() const;
    QString FileFlags() const;
    qint32 FileOSRaw() const { return qint32(fixed_[8]); }
    QString FileOS() const;
    qint32 FileTypeRaw() const { return qint32(fixed_[9]); }
    QString FileType() const;
    qint32 FileSubTypeRaw() const { return qint32(fixed_[10]); }
    QString FileSubType() const;

    // The fixed record's 13 fields, dwSignature first (tests set them).
    std::array<quint32, 13>& Fixed() { return fixed_; }

    static QString TrimNull(const QString& text);
    static QString ZeroPad(const QString& text, int width);
    // The path of a loaded module whose file name is name (letter case
    // ignored): the program itself or a shared object; "" when none.
    static QString LoadedModulePath(const QString& name);

private:
    QString GetStringValue(const QString& key) const;
    void LoadVersionInfo();

    QString moduleName_;
    QString fileName_;
    QByteArray block_;
    QString translation_;
    std::array<quint32, 13> fixed_{};
};
