/*
 * Edits the settings, subject and body of one template. Load lays out the page, reads the row of
 * the node at LastNodePath and marks the page unchanged; a change in a box runs Edited, which sets
 * PageChanged and enables Apply. Apply parses the boxes and, unless the parser refuses, shows the
 * settings as rewritten from the parsed record, saves the row, logs the change and marks the page
 * unchanged again.
 */
#include "admin/templates/frmTemplate.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/db/RecordSet.h"
#include "shared/db/TemplateSettings.h"
#include "shared/db/mdlDatabase.h"
#include "shared/db/mdlDatabaseTemplates.h"
#include "shared/log/ErrorGuard.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>

#include <cmath>

namespace zladmin {

namespace {

// The boxes hold "\n" line ends; the rows and the parser CR LF.
QString ToRow(const QString& boxText)
{
    QString text = boxText;
    // Existing CR LF pairs are reduced to LF first; otherwise the second step would turn them into
    // CR CR LF.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}
QString ToBox(const QString& rowText)
{
    QString text = rowText;
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The parser's "Unknown setting: " boxes go through the prompt under the
// program's title while an Apply runs.
class ReportToPrompt {
public:
    // The reporter is shared by all users of the parser, so the earlier one is kept here and the
    // destructor puts it back, also when the parse ends with an exception.
    ReportToPrompt() : saved_(mdlDatabase::TemplateUnknownSettingReporter())
    {
        mdlDatabase::TemplateUnknownSettingReporter() = [](const QString& message) {
            MsgBox(message, ZlButtons::OK, mdlZLAdmin::AppTitle);
        };
    }
    ~ReportToPrompt() { mdlDatabase::TemplateUnknownSettingReporter() = saved_; }

private:
    std::function<void(const QString&)> saved_;
};

constexpr int Gap = 140;

}  // namespace

frmTemplate::frmTemplate(QWidget* parent) : ZlForm(QStringLiteral("frmTemplate"), parent)
{
    setWindowTitle(QStringLiteral("Template"));
    const QList<QPair<QLabel*, const char*>> labels = {
        {&lblSettings, "Settings"}, {&lblSubject, "Subject"}, {&lblBody, "Text"}};
    for (const auto& [label, text] : labels) {
        label->setParent(this);
        label->setText(QLatin1String(text));
        label->adjustSize();
    }
    const QList<QPair<QPlainTextEdit*, const char*>> boxes = {
        {&txtSettings, "txtSettings"}, {&txtSubject, "txtSubject"}, {&txtBody, "txtBody"}};
    for (const auto& [box, name] : boxes) {
        box->setParent(this);
        box->setObjectName(QLatin1String(name));
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        connect(box, &QPlainTextEdit::textChanged, this, &frmTemplate::Edited);
    }
    txtSubject.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    btnApply.setParent(this);
    btnApply.setObjectName(QStringLiteral("btnApply"));
    btnApply.setText(QStringLiteral("Apply"));
    btnApply.adjustSize();
    connect(&btnApply, &QPushButton::clicked, this, &frmTemplate::btnApply_Click);
    lblSettings.move(0, 0);
    // ResizeForm reads this top edge back and stacks the other boxes below it, so moving this box
    // moves the whole page content.
    txtSettings.move(0, ZlTwips::ToPixelsY(240));
    resize(ZlTwips::Size(6000, 4800));
}

void frmTemplate::Edited()
{
    mdlZLAdmin::PageChanged = true;
    btnApply.setEnabled(true);
}

// Works in twips and converts to pixels only where a widget is placed. The page takes its size
// from the main window and starts right of the tree; without a main window the layout stays as it
// is.
void frmTemplate::ResizeForm()
{
    using ZlTwips::FromPixels;
    using ZlTwips::FromPixelsY;
    tadmin* main = MainWindow();
    if (!main)
        return;
    qint32 treeRight = 0;
    if (treeform* tree = main->tree())
        treeRight = FromPixels(tree->x() + tree->tree.x() + tree->tree.width());
    const qint32 left = treeRight + 200;
    // The lower limits keep the boxes usable in a small window: a main window 5000 twips high
    // would give 4650, which is raised to 4800.
    const qint32 height = std::max(main->TwipsHeight() - 350, 4800);
    const qint32 width = std::max(main->TwipsWidth() - left - 400, 2000);
    setGeometry(ZlTwips::Rect(left, 120, width, height));
    // The height left for the three boxes once labels, gaps, button and a margin are taken off;
    // they share it as 0.4, 0.2 and 0.4.
    const double free = height - FromPixelsY(lblSettings.height()) - FromPixelsY(lblSubject.height()) -
                        FromPixelsY(lblBody.height()) - 3 * Gap - FromPixelsY(btnApply.height()) - 500;
    const qint32 boxWidth = width - 112;
    const double settingsTop = FromPixelsY(txtSettings.y());
    txtSettings.resize(ZlTwips::Size(boxWidth, 0.4 * free));
    // With free at 3000 and settingsTop at 240, the settings box is 1200 high and the subject box
    // starts at 1780. The body box then starts at 2720 and the button at 4160; each label sits 240
    // above its box.
    const double subjectTop = settingsTop + 0.4 * free + 340;
    txtSubject.setGeometry(ZlTwips::Rect(0, subjectTop, boxWidth, 0.2 * free));
    lblSubject.move(0, ZlTwips::ToPixelsY(subjectTop - 240));
    const double bodyTop = subjectTop + 0.2 * free + 340;
    txtBody.setGeometry(ZlTwips::Rect(0, bodyTop, boxWidth, 0.4 * free));
    lblBody.move(0, ZlTwips::ToPixelsY(bodyTop - 240));
    const qint32 halfPage = static_cast<qint32>(std::lround(double(width))) / 2;
    const qint32 halfButton = static_cast<qint32>(std::lround(double(FromPixels(btnApply.width())))) / 2;
    btnApply.move(ZlTwips::Point(halfPage - halfButton, bodyTop + 0.4 * free + 240));
}

void frmTemplate::ShowTexts(const QString& settings, const QString& subject, const QString& body)
{
    txtSettings.setPlainText(ToBox(settings));
    txtSubject.setPlainText(ToBox(subject));
    txtBody.setPlainText(ToBox(body));
}

void frmTemplate::Load()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    ResizeForm();
    // Kept from here on, so Apply writes to the row that was loaded even if LastNodePath has moved
    // on since.
    target_ = TemplateTargetOf(LastNodePath);
    auto rs = Guarded("frmTemplate load", [&] {
        return AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"settings\", \"subject\", \"body\" FROM \"templates\" WHERE \"type\" =") +
            mdlDatabase::SqlNumber(VbValue(target_.type)) + QStringLiteral("AND \"name\" =") +
            mdlDatabase::SqlText(target_.name) + QStringLiteral("LIMIT 1"));
    });
    if (rs->Eof())
        ShowTexts({}, {}, {});
    else
        ShowTexts(mdlDatabase::NzText(rs->Fields(0)), mdlDatabase::NzText(rs->Fields(1)),
                  mdlDatabase::NzText(rs->Fields(2)));
    // Filling the boxes fires textChanged and so runs Edited; the button and the flag can be reset
    // only after ShowTexts.
    btnApply.setEnabled(false);
    PageChanged = false;
}

void frmTemplate::btnApply_Click()
{
    using namespace mdlZLAdmin;
    ResetErrorCounters();
    TemplateSettings rec;
    // The defaults must go in before the parse, or they would overwrite what the parser has set.
    mdlDatabase::DefaultTemplateSettings(rec);
    const QString subject = ToRow(txtSubject.toPlainText());
    const QString body = ToRow(txtBody.toPlainText());
    bool refused = false;
    {
        // The inner block limits the redirected reporter to the parse; the earlier one is back
        // before anything is saved.
        const ReportToPrompt boxes;
        refused = mdlDatabase::ParseTemplateSettings(rec, ToRow(txtSettings.toPlainText()), subject, body, true);
    }
    // After a refusal nothing is written: the typed text stays in the boxes, and the change mark
    // and the button stay as they were.
    if (!refused) {
        QString settings, ignoredSubject, ignoredBody;
        // The writer also returns a subject and a body, but these are dropped: the row gets the
        // texts from the boxes, with only their line ends changed.
        mdlDatabase::WriteTemplateSettings(rec, settings, ignoredSubject, ignoredBody);
        {
            // Keeps the rewritten settings from running Edited, since this change does not come
            // from the user.
            const QSignalBlocker quiet(&txtSettings);
            txtSettings.setPlainText(ToBox(settings));
        }
        Guarded("frmTemplate apply", [&] {
            mdlDatabase::SaveTemplate(target_.type, target_.name, settings, subject, body, *AdminDb);
        });
        logchange(TemplateAuditObject(target_.branch, target_.object), QStringLiteral("Added/Updated"));
        QCoreApplication::processEvents();
        btnApply.setEnabled(false);
        PageChanged = false;
    }
    txtSettings.setFocus();
}

}  // namespace zladmin
