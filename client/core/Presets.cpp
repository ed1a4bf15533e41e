#include "client/core/Presets.h"

#include "client/core/QCNet.h"
#include "client/send/send_form.h"
#include "shared/files/PickedFile.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/text/Cp1252.h"
#include "shared/text/mdlZLCommonText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace QCNet {

namespace {

constexpr qint64 kMostPresetBytes = 1024 * 1024;

QString PresetFileName() { return Settings.PresetFile; }

// The file's text: valid UTF-8 as UTF-8, else Windows-1252; the first MiB.
std::optional<QString> ReadPresetText()
{
    QFile f;
    if (!QFileInfo(PresetFileName()).isFile() || !PickedFile::Open(f, PresetFileName(), QIODevice::ReadOnly))
        return std::nullopt;
    return Cp1252::decodeOutside(f.read(kMostPresetBytes));
}

// The fields of the file one after the other: a comma or a line end ends a
// field; a field that opens with a quote runs to the next quote.
class FieldReader {
public:
    explicit FieldReader(const QString& text) : t_(text) {}
    bool AtEnd() const { return i_ >= t_.size(); }
    QString Next()
    {
        while (i_ < t_.size() && t_.at(i_) == u' ')
            ++i_;
        QString value;
        const bool quoted = i_ < t_.size() && t_.at(i_) == u'"';
        if (quoted) {
            const qsizetype close = t_.indexOf(u'"', i_ + 1);
            const qsizetype end = close < 0 ? t_.size() : close;
            value = t_.mid(i_ + 1, end - i_ - 1);
            i_ = close < 0 ? t_.size() : close + 1;
        }
        // Up to the end of the field; after a quoted text, what follows is
        // no part of it.
        while (i_ < t_.size() && t_.at(i_) != u',' && t_.at(i_) != u'\r' && t_.at(i_) != u'\n') {
            if (!quoted)
                value += t_.at(i_);
            ++i_;
        }
        if (i_ < t_.size() && t_.at(i_) == u'\r')
            ++i_;
        if (i_ < t_.size() && (t_.at(i_) == u',' || t_.at(i_) == u'\n'))
            ++i_;
        return value;
    }

private:
    const QString t_;
    qsizetype i_ = 0;
};

void NumberEntries()
{
    for (int n = 1; n <= kPresetCount; ++n)
        PresetTable[n].Number = QLatin1Char(' ') + QString::number(n);
}

QString Quoted(const QString& field) { return QLatin1Char('"') + mdlZLCommon::EscapeText(VbValue(field)) + QLatin1Char('"'); }

}  // namespace

void SavePresets()
{
    const QString name = PresetFileName();
    const QFileInfo info(name);
    // Only a plain file (or none yet) is written: never through a link, onto
    // a folder or a device.
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return;
    QSaveFile f;
    if (!PickedFile::OpenSave(f, name))
        return;
    // The texts may name people and numbers: owner and group only, also
    // over an older file that others could read.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QByteArray bytes;
    for (int n = 1; n <= kPresetCount; ++n) {
        const PresetEntry& e = PresetTable[n];
        // Escaped lines are plain ASCII except characters outside
        // Windows-1252, which the escaper keeps: those lines go as UTF-8.
        bytes += (Quoted(e.Description) + QLatin1Char(',') + Quoted(e.Message) + QLatin1Char(',') +
                  Quoted(e.Recipient) + QStringLiteral("\r\n"))
                     .toUtf8();
    }
    f.write(bytes);
    f.commit();
}

void LoadPresets()
{
    NumberEntries();
    const std::optional<QString> text = ReadPresetText();
    if (!text)
        return;
    FieldReader r(*text);
    for (int n = 1; n <= kPresetCount && !r.AtEnd(); ++n) {
        PresetTable[n].Description = mdlZLCommon::UnescapeText(r.Next());
        if (r.AtEnd())
            break;
        PresetTable[n].Message = mdlZLCommon::UnescapeText(r.Next());
        if (r.AtEnd())
            break;
        PresetTable[n].Recipient = mdlZLCommon::UnescapeText(r.Next());
    }
}

void LoadOldPresets()
{
    NumberEntries();
    const std::optional<QString> text = ReadPresetText();
    if (!text)
        return;
    FieldReader r(*text);
    for (int n = 1; n <= kPresetCount && !r.AtEnd(); ++n) {
        PresetTable[n].Description = r.Next();
        if (r.AtEnd())
            break;
        PresetTable[n].Message = r.Next();
    }
}

void PrepareStartPresets()
{
    if (mdlZLCommon::TrimBlanks(Settings.PresetFile).isEmpty())
        Settings.PresetFile = Settings.DB_Dir + QStringLiteral("Presets.txt");
    if (!mdlZLCommon::isfile(PresetFileName())) {
        for (int n = 1; n <= 5; ++n) {
            PresetTable[n].Description = Settings.Label[n];
            PresetTable[n].Message = Settings.Prog[n];
        }
        SavePresets();
        return;
    }
    const std::optional<QString> text = ReadPresetText();
    if (!text)
        return;
    const QString first = text->section(QLatin1Char('\n'), 0, 0);
    if (first.count(QLatin1Char(',')) == 1) {
        LoadOldPresets();
        SavePresets();
    }
}

void LoadStartPresets()
{
    LoadPresets();
    if (!SendForm)
        return;
    for (int n = 1; n <= 5; ++n)
        SendForm->ProgButton(n)->setText(PresetTable[n].Description);
}

}  // namespace QCNet
