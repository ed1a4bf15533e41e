#include "admin/tools/frmFind.h"

#include "admin/shell/log_form.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QTextCursor>

namespace zladmin {

frmFind::frmFind(QPlainTextEdit* log, QWidget* owner) : ZlDialog(QStringLiteral("frmFind"), owner), log_(log)
{
    setWindowTitle(QStringLiteral("Find Text in Log"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    lblSearchString.setText(QStringLiteral("Search For:"));
    txtSearchString.setObjectName(QStringLiteral("txtSearchString"));
    btnFindFirst.setObjectName(QStringLiteral("btnFindFirst"));
    btnFindFirst.setText(QStringLiteral("Find &First"));
    btnFindNext.setObjectName(QStringLiteral("btnFindNext"));
    btnFindNext.setText(QStringLiteral("Find &Next"));
    bntClose.setObjectName(QStringLiteral("bntClose"));
    bntClose.setText(QStringLiteral("&Close"));
    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&lblSearchString, 0, 0);
    grid->addWidget(&txtSearchString, 0, 1, 1, 2);
    grid->addWidget(&btnFindFirst, 1, 0);
    grid->addWidget(&btnFindNext, 1, 1);
    grid->addWidget(&bntClose, 1, 2);
    setDefaultButton(&btnFindFirst);
    connect(&btnFindFirst, &QPushButton::clicked, this, &frmFind::btnFindFirst_Click);
    connect(&btnFindNext, &QPushButton::clicked, this, &frmFind::btnFindNext_Click);
    connect(&bntClose, &QPushButton::clicked, this, &frmFind::bntClose_Click);
    connect(&txtSearchString, &QLineEdit::textEdited, this, [this] { setDefaultButton(&btnFindFirst); });
    for (QWidget* w : {static_cast<QWidget*>(&txtSearchString), static_cast<QWidget*>(&btnFindFirst),
                       static_cast<QWidget*>(&btnFindNext), static_cast<QWidget*>(&bntClose)})
        w->installEventFilter(this);
    installEventFilter(this);
}

void frmFind::Load()
{
    lastMatch_ = 0;
    if (QWidget* owner = parentWidget())
        move(owner->geometry().topLeft() + ZlTwips::Point(200, 200));
}

bool frmFind::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return ZlDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::ControlModifier ||
        (key->key() != Qt::Key_F && key->key() != Qt::Key_N && key->key() != Qt::Key_C))
        return ZlDialog::eventFilter(watched, event);
    // The dialog takes these before a control would (the box's own copy key
    // among them).
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    if (key->key() == Qt::Key_F)
        btnFindFirst_Click();
    else if (key->key() == Qt::Key_N)
        btnFindNext_Click();
    else
        bntClose_Click();
    return true;
}

void frmFind::bntClose_Click()
{
    Unload();
    // Made afresh by every Find press: nothing of it outlives its closing.
    deleteLater();
}

void frmFind::Find(qint32 start)
{
    if (!log_)
        return;
    const QString text = log_->toPlainText();
    lastMatch_ = start > text.size() ? -1 : static_cast<qint32>(text.indexOf(txtSearchString.text(), start, Qt::CaseInsensitive));
    QTextCursor cursor(log_->document());
    if (lastMatch_ < 0) {
        cursor.setPosition(std::min<qint32>(start, text.size()));
        log_->setTextCursor(cursor);
        MsgBox(QStringLiteral("No matches found"), ZlButtons::OK, QStringLiteral("Find"));
        return;
    }
    cursor.setPosition(lastMatch_);
    cursor.setPosition(lastMatch_ + txtSearchString.text().size(), QTextCursor::KeepAnchor);
    log_->setTextCursor(cursor);
    setDefaultButton(&btnFindNext);
}

void OpenFindDialog(QWidget* owner)
{
    tadmin* main = MainWindow();
    auto* page = main && main->tree() ? qobject_cast<log_form*>(main->tree()->CurrentPanel()) : nullptr;
    auto* dialog = new frmFind(page ? &page->txtLog : nullptr, owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->Load();
    Prompt().ShowModeless(*dialog);
}

}  // namespace zladmin
