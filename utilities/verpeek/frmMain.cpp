#include "utilities/verpeek/frmMain.h"

#include "shared/files/PickedFile.h"
#include "shared/text/ZlText.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace {

QRect twips(int left, int top, int width, int height)
{
    return ZlTwips::Rect(left, top, width, height);
}

QPushButton* button(QWidget* parent, const char* name, const char* text, QRect where)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(where);
    return b;
}

bool isElfProgram(const QFileInfo& f)
{
    if (!f.isExecutable() || !f.suffix().isEmpty())
        return false;
    QFile file;
    return PickedFile::Open(file, f.filePath(), QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f" "ELF");
}

}  // namespace

frmMain::frmMain(QWidget* parent) : ZlForm(QStringLiteral("frmMain"), parent)
{
    setWindowTitle(QStringLiteral("File Version Information"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ZlTwips::Size(6150, 6360));
    move(ZlTwips::Point(4050, 1800));
    // Beyond the right edge, never in view, as the window was laid out: the
    // Select File button takes the first focus.
    cmdSelectFile = button(this, "cmdSelectFile", "Select File", twips(6930, 150, 1065, 330));
    txtFileName = new QLineEdit(this);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    txtFileName->setGeometry(twips(8130, 150, 4605, 330));
    frmDetails::MakeFields(this, 6555, Label1, lblInfo);
    lstFiles = new ZlList(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setColumns({QStringLiteral("File Name"), QStringLiteral("Version"), QStringLiteral("Modified")});
    lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFiles->setGeometry(twips(120, 120, 5895, 5685));
    btnDetails = button(this, "btnDetails", "Details", twips(600, 5880, 1095, 375));
    btnClipboard = button(this, "btnClipboard", "Clipboard", twips(2520, 5880, 1095, 375));
    btnClose = button(this, "btnClose", "Close", twips(4440, 5880, 1095, 375));
    setTabOrder(cmdSelectFile, txtFileName);
    setTabOrder(txtFileName, lstFiles);
    setTabOrder(lstFiles, btnDetails);
    setTabOrder(btnDetails, btnClipboard);
    setTabOrder(btnClipboard, btnClose);
    cmdSelectFile->setFocus();
    connect(btnDetails, &QPushButton::clicked, this, &frmMain::btnDetails_Click);
    connect(btnClipboard, &QPushButton::clicked, this, &frmMain::btnClipboard_Click);
    connect(btnClose, &QPushButton::clicked, this, &frmMain::btnClose_Click);
    connect(cmdSelectFile, &QPushButton::clicked, this, &frmMain::cmdSelectFile_Click);
    connect(lstFiles, &QTreeWidget::itemDoubleClicked, this, &frmMain::lstFiles_DblClick);
}

QStringList frmMain::ListedFiles(const QString& folder)
{
    // The folder the viewer was started in: the person's choice.
    const QDir::Filters files = QDir::Files | QDir::NoDotAndDotDot;
    QStringList out;
    out << PickedFile::EntryNames(folder, {QStringLiteral("*.exe")}, files, QDir::Unsorted);
    for (const QFileInfo& f : PickedFile::EntryInfos(folder, {}, files, QDir::Unsorted))
        if (isElfProgram(f))
            out << f.fileName();
    out << PickedFile::EntryNames(folder, {QStringLiteral("*.dll")}, files, QDir::Unsorted);
    out << PickedFile::EntryNames(folder, {QStringLiteral("*.so"), QStringLiteral("*.so.*")}, files, QDir::Unsorted);
    out << PickedFile::EntryNames(folder, {QStringLiteral("*.ocx")}, files, QDir::Unsorted);
    return out;
}

int frmMain::Run()
{
    // Not on the stack: the unload's deleteLater runs when the event loop
    // ends, and a stack window was then freed a second time on return.
    auto* form = new frmMain;
    form->Load();
    form->show();
    return QApplication::exec();
}

void frmMain::Load()
{
    lstFiles->Clear();
    QStringList rows;
    for (const QString& name : ListedFiles(QDir::currentPath())) {
        FillDetails(name, true);
        const QString version = Current ? Current->FileVersion() : QString();
        const QString when = QLocale().toString(GetModifiedDate(name), QLocale::ShortFormat);
        rows << name + QLatin1Char('\t') + version + QLatin1Char('\t') + when;
    }
    lstFiles->AddItems(rows);
}

void frmMain::FillDetails(const QString& name, bool isFile)
{
    Current = std::make_unique<VersionInfo>();
    // A details window the user closed is made anew.
    if (!Details || Details->Unloaded())
        Details = new frmDetails;
    try {
        if (isFile)
            Current->setFileName(name);
        else
            Current->setModuleName(name);
    } catch (const std::exception&) {
        // The details keep the file that loaded last.
        return;
    }
    const VersionInfo& v = *Current;
    const QString values[20] = {QString::number(v.Language()), QString::number(v.CodePage()), v.Comments(),
                                v.FileFlags(),        v.FileOS(),          v.FileType(),
                                v.FileSubType(),      v.ProductName(),     v.OriginalFileName(),
                                v.InternalName(),     v.CompanyName(),     v.LegalCopyright(),
                                v.LegalTrademarks(),  v.LegalTrademarks1(), v.LegalTrademarks2(),
                                v.FileDescription(),  v.FileVersion(),     v.ProductVersion(),
                                v.PrivateBuild(),     v.SpecialBuild()};
    for (int i = 0; i < 20; ++i)
        Details->lblInfo[size_t(i)]->setText(values[i]);
}

QDateTime frmMain::GetModifiedDate(const QString& FileIn)
{
    const QFileInfo f(FileIn);
    if (f.exists()) {
        const QDateTime t = f.lastModified();
        if (t.isValid())
            return t.toLocalTime();
    }
    // An unreadable file shows the zero file time.
    return QDateTime(QDate(1601, 1, 1), QTime(0, 0), QTimeZone::utc()).toLocalTime();
}

QString frmMain::pad(const QString& DataString, int DataLength)
{
    // A column counts characters as a reader sees them: a file name's emoji
    // is neither split nor counted twice.
    const QString kept = ZlText::CutChars(DataString, DataLength);
    return kept + QString(std::max<qsizetype>(0, DataLength - ZlText::CharCount(kept)), QLatin1Char(' '));
}

bool frmMain::fGetFile(QString& strPath, const QString& strFilter, const QString& strTitle)
{
    strPath.clear();
    // "Name (*.a;*.b)|*.a;*.b|..." as Qt's filter list "Name (*.a *.b);;...".
    const QStringList parts = strFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i].trimmed().section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" (") +
                       parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    const QString chosen = Prompt().OpenFileName(QStringLiteral("Select the ") + strTitle + QStringLiteral(" file"),
                                                 QString(), filters.join(QStringLiteral(";;")));
    if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
        return false;
    strPath = QFileInfo(chosen).absoluteFilePath();
    return true;
}

void frmMain::btnDetails_Click()
{
    for (int row = 0; row < lstFiles->ListCount(); ++row) {
        if (!lstFiles->topLevelItem(row)->isSelected())
            continue;
        FillDetails(lstFiles->Cell(row, 0), true);
        if (Details)
            Prompt().ShowModeless(*Details);
        return;
    }
}

void frmMain::lstFiles_DblClick() { btnDetails_Click(); }

void frmMain::btnClipboard_Click()
{
    QString text = pad(QStringLiteral("File Name"), 40) + pad(QStringLiteral("Version"), 16) +
                   QStringLiteral("Modified\r\n");
    for (int row = 0; row < lstFiles->ListCount(); ++row)
        text += pad(lstFiles->Cell(row, 0), 40) + pad(lstFiles->Cell(row, 1), 16) + lstFiles->Cell(row, 2) +
                QStringLiteral("\r\n");
    Prompt().SetClipboardText(text);
}

void frmMain::btnClose_Click() { Unload(); }

void frmMain::ClearInfo()
{
    for (QLabel* l : lblInfo)
        l->clear();
}

void frmMain::cmdSelectFile_Click()
{
    txtFileName->clear();
    ClearInfo();
    QString path;
    if (!fGetFile(path,
                  QStringLiteral("Executable files (*.exe;*.dll;*.ocx)|*.exe;*.dll;*.ocx|Drivers (*.sys;*.drv;*.fnt)|"
                                 "*.sys;*.drv;*.fnt|All files (*.*)|*.*"),
                  QStringLiteral("Select a File")))
        return;
    txtFileName->setText(path);
    FillDetails(path, true);
}

void frmMain::Form_Unload(int& Cancel)
{
    (void)Cancel;
    // The program ends with its main window, the details window with it.
    delete Details.data();
    QCoreApplication::quit();
}
