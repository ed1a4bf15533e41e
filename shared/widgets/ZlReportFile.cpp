/*
 * Writes a report as comma-separated records through a QSaveFile, which replaces the target only
 * at commit. Open starts a file, WriteLine adds records, and Commit or Discard ends it; file_ is
 * non-null just between those calls. error_ outlives the file, so ErrorText still answers after a
 * failure.
 */
#include "shared/widgets/ZlReportFile.h"

#include "shared/files/PickedFile.h"
#include "shared/text/mdlZLCommonNumbers.h"
#include "shared/widgets/ZlPrompt.h"

ZlReportFile::ZlReportFile() = default;
ZlReportFile::~ZlReportFile() { Discard(); }

// The value's type picks the form, so Empty, Null and True in one record read ,#NULL#,#TRUE#. A
// number that cannot be converted counts as 0.
QString ZlReportFile::Field(const VbValue& value)
{
    switch (value.type()) {
    case VbValue::vbEmpty:
        return QString();
    case VbValue::vbNull:
        return QStringLiteral("#NULL#");
    case VbValue::vbBoolean:
        return value.toCBool().value_or(false) ? QStringLiteral("#TRUE#") : QStringLiteral("#FALSE#");
    case VbValue::vbDate: {
        const auto d = value.toCDate();
        return QLatin1Char('#') + (d ? d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString()) +
               QLatin1Char('#');
    }
    case VbValue::vbString: {
        QString s = value.toText();
        // Inner quotes are doubled before the outer ones go on: say "hi" becomes "say ""hi""".
        s.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }
    default:
        return mdlZLCommon::TrimmedNumberText(value.toCDbl().value_or(0));
    }
}

QString ZlReportFile::Record(const QList<VbValue>& fields)
{
    QStringList parts;
    parts.reserve(fields.size());
    for (const VbValue& f : fields)
        parts << Field(f);
    return parts.join(QLatin1Char(','));
}

bool ZlReportFile::Open(const QString& path)
{
    Discard();
    error_.clear();
    // The export's file is the one the person named, written with their
    // rights: a file they pick.
    file_ = std::make_unique<QSaveFile>();
    if (!PickedFile::OpenSave(*file_, path, &error_)) {
        // Dropping the object makes IsOpen false and turns later WriteLine calls into no-ops.
        file_.reset();
        return false;
    }
    return true;
}

// A failed write is not reported here; QSaveFile remembers it and commit then fails.
void ZlReportFile::WriteLine(const QList<VbValue>& fields)
{
    if (!file_)
        return;
    file_->write(Record(fields).toUtf8());
    file_->write("\r\n", 2);
}

bool ZlReportFile::Commit()
{
    if (!file_)
        return false;
    const bool ok = file_->commit();
    // The error text must be read before file_ is reset, as it belongs to the QSaveFile.
    if (!ok)
        error_ = file_->errorString();
    file_.reset();
    return ok;
}

void ZlReportFile::Discard()
{
    if (file_)
        file_->cancelWriting();
    file_.reset();
}

void CommitReportFile(ZlReportFile& file, bool opened)
{
    // When the open failed, Commit is not called and the box shows the error that Open left.
    if (opened && file.Commit())
        MsgBox(QStringLiteral("The file has been written"), ZlButtons::OK, QStringLiteral("File Saved"));
    else
        MsgBox(QStringLiteral("The report could not be written: ") + file.ErrorText(), ZlButtons::OK,
               QStringLiteral("File Not Saved"));
}
