#include "admin/messages/eweb_form.h"

#include "admin/messages/MessageScopes.h"
#include "admin/shell/PageSteps.h"
#include "admin/shell/mdlZLAdmin.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "admin/tree/TreeRegistry.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/WebFolders.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/log/ErrorGuard.h"
#include "shared/text/ZlText.h"
#include "shared/webpages/WebPages.h"
#include "shared/widgets/ZlFocus.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

namespace zladmin {

namespace {

constexpr int kFieldWidth = 80;

treeform* Tree() { return MainWindow() ? MainWindow()->tree() : nullptr; }

struct WebSettings {
    bool enabled = false;
    QString path;
    QString action;
};

WebSettings ReadWebSettings(const char* procedure)
{
    return Guarded(procedure, [] {
        WebSettings ws;
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"zovera_enabled\", \"zovera_path\", \"zoveracgi_url\" FROM \"settings\""));
        if (!rs->Eof()) {
            ws.enabled = rs->Fields(0).toCBool().value_or(false);
            ws.path = rs->Fields(1).toText();
            ws.action = rs->Fields(2).toText();
        }
        return ws;
    });
}

// The template read line by line, each line ended by CR LF.
QString TemplateLines(const QString& text)
{
    QString out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == lines.size() - 1 && line.isEmpty())
            break;  // the end of the last line
        out += line + QStringLiteral("\r\n");
    }
    return out;
}

}  // namespace

eweb_form::eweb_form(QWidget* parent) : ZlForm(QStringLiteral("eweb_form"), parent)
{
    setWindowTitle(QStringLiteral("Edit Web Page Info"));
    const auto name = [this](QWidget& w, const QString& n, int left, int top, int width, int height = 315) {
        w.setParent(this);
        w.setObjectName(n);
        w.setGeometry(ZlTwips::Rect(left, top, width, height));
    };
    name(lblTemplate, QStringLiteral("lblTemplate"), 120, 150, 1200, 255);
    lblTemplate.setText(QStringLiteral("Template File"));
    name(template_, QStringLiteral("template"), 1400, 120, 3000);
    for (int i = 0; i < 10; ++i) {
        const int top = 600 + i * 400;
        name(lblText[i], QStringLiteral("lblText%1").arg(i + 1), 120, top + 30, 800, 255);
        lblText[i].setText(QStringLiteral("Text%1").arg(i + 1));
        name(Text[i], QStringLiteral("Text%1").arg(i + 1), 1000, top, 3400);
    }
    for (int i = 0; i < 5; ++i) {
        const int top = 600 + i * 400;
        name(lblImage[i], QStringLiteral("lblImage%1").arg(i + 1), 4700, top + 30, 800, 255);
        lblImage[i].setText(QStringLiteral("Image%1").arg(i + 1));
        name(image[i], QStringLiteral("image%1").arg(i + 1), 5600, top, 2600);
    }
    name(custom, QStringLiteral("custom"), 4700, 2760, 2600);
    custom.setText(QStringLiteral("Custom Page"));
    name(fgroup_list, QStringLiteral("fgroup_list"), 4700, 3160, 2600);
    fgroup_list.setText(QStringLiteral("Group List"));
    name(fGLFullNames, QStringLiteral("fGLFullNames"), 5000, 3560, 2300);
    fGLFullNames.setText(QStringLiteral("Full Names"));
    name(Command1, QStringLiteral("Command1"), 5600, 4200, 1215, 375);
    Command1.setText(QStringLiteral("Apply"));
    resize(ZlTwips::Size(8400, 4800));
    setDefaultButton(&Command1);
    connect(&Command1, &QPushButton::clicked, this, &eweb_form::Command1_Click);
    connect(&custom, &QCheckBox::clicked, this, &eweb_form::Changed);
    connect(&fGLFullNames, &QCheckBox::clicked, this, &eweb_form::Changed);
    connect(&fgroup_list, &QCheckBox::clicked, this, &eweb_form::fgroup_list_Click);
    // A name typed into the box is no change by itself; one picked from the
    // list is.
    connect(&template_, QOverload<int>::of(&QComboBox::activated), this, &eweb_form::Changed);
    // The cut keeps whole characters: half an emoji would be stored and
    // written to the page as a broken character.
    OnLostFocus(&template_, [this] {
        const QString kept = ZlText::CutChars(template_.Text(), kFieldWidth);
        if (kept.size() < template_.Text().size())
            template_.setText(kept);
    });
    QLineEdit* fields[15];
    for (int i = 0; i < 10; ++i)
        fields[i] = &Text[i];
    for (int i = 0; i < 5; ++i)
        fields[10 + i] = &image[i];
    for (QLineEdit* f : fields) {
        connect(f, &QLineEdit::textEdited, this, &eweb_form::Changed);
        OnLostFocus(f, [f] {
            const QString kept = ZlText::CutChars(f->text(), kFieldWidth);
            if (kept.size() < f->text().size())
                f->setText(kept);
        });
    }
}

void eweb_form::Changed()
{
    Command1.setEnabled(true);
    mdlZLAdmin::PanelChanged = true;
}

void eweb_form::fgroup_list_Click()
{
    Changed();
    fGLFullNames.setEnabled(fgroup_list.isChecked());
}

bool eweb_form::IsRecipient() const { return objectKind_ == QLatin1String("Recipients"); }

void eweb_form::Load()
{
    ResetErrorCounters();
    mdlZLAdmin::center_on_form(this);
    key_ = mdlZLAdmin::SelectedNodeText;
    objectKind_ = messages::SelectedNodeGrandparentText();
    rowMissing_ = Guarded("eweb_form activate", [&] {
        auto rs = mdlZLAdmin::AdminDb->OpenRecordset(
            QStringLiteral("SELECT \"web_service\", \"group\", \"group_list\", \"glfullnames\", \"template\", "
                           "\"custom\", \"text1\", \"text2\", \"text3\", \"text4\", \"text5\", \"text6\", \"text7\", "
                           "\"text8\", \"text9\", \"text10\", \"image1\", \"image2\", \"image3\", \"image4\", "
                           "\"image5\" FROM \"users\" WHERE \"user\" = ? LIMIT 1"),
            8, true, true, -1, {key_});
        if (rs->Eof())
            return true;
        const auto flag = [&](int i) { return rs->Fields(i).toCBool().value_or(false); };
        webService_ = flag(0);
        isGroupRow_ = flag(1);
        fgroup_list.setVisible(isGroupRow_);
        fGLFullNames.setVisible(isGroupRow_);
        fgroup_list.setChecked(flag(2));
        fGLFullNames.setChecked(flag(3));
        fGLFullNames.setEnabled(flag(2));
        template_.setText(rs->Fields(4).toText());
        custom.setChecked(flag(5));
        for (int i = 0; i < 10; ++i)
            Text[i].setText(rs->Fields(6 + i).toText());
        for (int i = 0; i < 5; ++i)
            image[i].setText(rs->Fields(16 + i).toText());
        return false;
    });
    if (rowMissing_)
        return;
    const QString kept = template_.Text();
    const WebSettings ws = ReadWebSettings("eweb_form activate");
    webEnabled_ = ws.enabled;
    template_.clear();
    if (!ws.path.isEmpty()) {
        const QString folder = mdlZLCommon::AddBackslash(ws.path) + QStringLiteral("templates");
        for (const QString& file : WebFolders::EntryNames(folder, {QStringLiteral("*.htm")}, QDir::Files))
            template_.AddItem(file);
    }
    template_.setText(kept);
    Command1.setEnabled(false);
    mdlZLAdmin::PanelChanged = false;
}

void eweb_form::showEvent(QShowEvent* event)
{
    ZlForm::showEvent(event);
    // Shown from inside the tree's panel switch: the checks wait until it is
    // done.
    QTimer::singleShot(0, this, &eweb_form::Form_Activate);
}

void eweb_form::CloseToDefault(bool forgetPath)
{
    if (forgetPath)
        mdlZLAdmin::LastNodePath.clear();
    if (treeform* form = Tree())
        tree::OpenPanel(*form, mdlZLAdmin::about_form_name, mdlZLAdmin::PathHead);
    else
        Unload();
}

void eweb_form::Form_Activate()
{
    ResetErrorCounters();
    if (Unloaded())
        return;
    const QString noun = IsRecipient() ? QStringLiteral("recipient") : QStringLiteral("group");
    treeform* form = Tree();
    const QString objectNode = messages::SelectedNodeParentKey();
    if (rowMissing_) {
        hide();
        MsgBox(QStringLiteral("This %1 has been deleted").arg(noun), ZlButtons::OK,
               IsRecipient() ? QStringLiteral("Recipient Deleted") : QStringLiteral("Group Deleted"));
        if (form && !objectNode.isEmpty())
            form->tree.Remove(objectNode);
        CloseToDefault(false);
        return;
    }
    if (!webEnabled_) {
        MsgBox(QStringLiteral("The ZovEra interface is not enabled"), ZlButtons::OK, QStringLiteral("Web Not Enabled"));
        CloseToDefault(true);
        return;
    }
    if (!webService_) {
        if (form && !objectNode.isEmpty())
            form->tree.SetSelected(objectNode);
        MsgBox(QStringLiteral("The web service is not enabled for this %1").arg(noun), ZlButtons::OK,
               QStringLiteral("Web Not Enabled"));
        CloseToDefault(true);
        return;
    }
    if (template_.ListCount() == 0) {
        MsgBox(QStringLiteral("No template files were found. Please check your settings"), ZlButtons::OK,
               QStringLiteral("Templates Not Found"));
        mdlZLAdmin::LastNodePath.clear();
        if (form && !objectNode.isEmpty())
            form->tree.SetSelected(objectNode);
        const QString editor = IsRecipient() ? QStringLiteral("edit_user") : QStringLiteral("edit_group");
        if (form)
            tree::OpenPanel(*form, editor, mdlZLAdmin::PathHead);
        else
            Unload();
    }
}

void eweb_form::EndApply()
{
    mdlZLAdmin::HideWait();
    mdlZLAdmin::PanelChanged = false;
    template_.setFocus();
}

void eweb_form::Command1_Click()
{
    ResetErrorCounters();
    const char* procedure = "eweb_form command1";
    mdlZLAdmin::ShowWait(QStringLiteral("Updating Webpage"));
    mdlZLAdmin::logchange((IsRecipient() ? QStringLiteral("Recipient:") : QStringLiteral("Group:")) + key_ +
                              QStringLiteral("/WebPage"),
                          QStringLiteral("Modified"));
    const WebSettings ws = ReadWebSettings(procedure);
    const bool list = fgroup_list.isChecked();
    QVariantList values{custom.isChecked(), list, list && fGLFullNames.isChecked(), template_.Text()};
    for (const QLineEdit& t : Text)
        values << t.text();
    for (const QLineEdit& i : image)
        values << i.text();
    values << key_;
    Guarded(procedure, [&] {
        mdlZLAdmin::AdminDb->Execute(
            QStringLiteral("UPDATE \"users\" SET \"custom\" = ?, \"group_list\" = ?, \"glfullnames\" = ?, "
                           "\"template\" = ?, \"text1\" = ?, \"text2\" = ?, \"text3\" = ?, \"text4\" = ?, "
                           "\"text5\" = ?, \"text6\" = ?, \"text7\" = ?, \"text8\" = ?, \"text9\" = ?, "
                           "\"text10\" = ?, \"image1\" = ?, \"image2\" = ?, \"image3\" = ?, \"image4\" = ?, "
                           "\"image5\" = ? WHERE \"user\" = ?"),
            -1, values);
    });
    if (!custom.isChecked()) {
        const QString file = WebPages::TemplateFile(ws.path, template_.Text());
        const WebPages::PageTemplate tpl = file.isEmpty() ? WebPages::PageTemplate{} : WebPages::ReadTemplate(file);
        if (!tpl.ok) {
            mdlZLAdmin::HideWait();
            MsgBox(QStringLiteral("Unable to open template file."), ZlButtons::OK, QStringLiteral("Unable to Update"));
            EndApply();
            return;
        }
        if (isGroupRow_ && list) {
            QString group = key_;
            mdlZLAdmin::UpdateGroupList(group);
        } else {
            WebPages::PageFields fields;
            fields.key = key_;
            fields.action = ws.action;
            for (int i = 0; i < 10; ++i)
                fields.texts[i] = Text[i].text();
            for (int i = 0; i < 5; ++i)
                fields.images[i] = image[i].text();
            if (!WebPages::WritePage(ws.path, key_, WebPages::ExpandFields(TemplateLines(tpl.text), fields))) {
                mdlZLAdmin::HideWait();
                MsgBox(isGroupRow_ ? QStringLiteral("Unable to create group's webpage file")
                                   : QStringLiteral("Unable to create user's webpage file"),
                       ZlButtons::OK, QStringLiteral("Unable to Update"));
                EndApply();
                return;
            }
        }
    }
    if (ws.enabled)
        mdlZLAdmin::update_cgi_userlist();
    EndApply();
    Command1.setEnabled(false);
}

void eweb_form::Form_Unload(int& Cancel)
{
    (void)Cancel;
    ResetErrorCounters();
    if (AskApplyChanges(QStringLiteral("Changes have been made to this template. Do you want your changes applied "
                                       "before continuing?")))
        Command1_Click();
}

}  // namespace zladmin
