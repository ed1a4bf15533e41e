/*
 * Replays a script in place of the user: the chained setup calls append to queues, and the
 * overrides take entries from the front of them while the code under test runs. Where nothing is
 * queued, an override records a gtest failure and still returns a value, so that code carries on
 * and the test reports the failure. Boxes and windows are matched by title or objectName, while
 * folders, files and menu picks depend on call order alone.
 */
#include "ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>

namespace {

ZlAnswer Refusal(ZlButtons buttons)
{
    switch (buttons) {
    case ZlButtons::OK: return ZlAnswer::OK;
    case ZlButtons::YesNo: return ZlAnswer::No;
    default: return ZlAnswer::Cancel;
    }
}

}  // namespace

ScriptedPrompt::ScriptedPrompt() { SetPrompt(this); }

ScriptedPrompt::~ScriptedPrompt()
{
    // Uninstalls only itself: if A and then B are constructed, destroying A leaves B in place, and
    // destroying B sets null rather than going back to A.
    if (&Prompt() == this)
        SetPrompt(nullptr);
}

ScriptedPrompt& ScriptedPrompt::answer(const QString& title, ZlAnswer a)
{
    answers_[title].append(a);
    return *this;
}

ScriptedPrompt& ScriptedPrompt::onWindow(const QString& objectName, std::function<void(QWidget&)> handler)
{
    handlers_[objectName].append(std::move(handler));
    return *this;
}

ScriptedPrompt& ScriptedPrompt::folder(const QString& chosen)
{
    folders_.append(chosen);
    return *this;
}

ScriptedPrompt& ScriptedPrompt::file(const QString& chosen)
{
    files_.append(chosen);
    return *this;
}

ScriptedPrompt& ScriptedPrompt::menuPick(const QString& actionName)
{
    menuPicks_.append(actionName);
    return *this;
}

QStringList ScriptedPrompt::titles() const
{
    QStringList t;
    for (const auto& b : boxes)
        t << b.title;
    return t;
}

bool ScriptedPrompt::drained() const
{
    // Used-up queues stay in the hash as empty lists, and a lookup for an unexpected title adds
    // one too, so each list is tested, not the hash.
    for (const auto& queue : answers_)
        if (!queue.isEmpty())
            return false;
    for (const auto& queue : handlers_)
        if (!queue.isEmpty())
            return false;
    return folders_.isEmpty() && files_.isEmpty() && menuPicks_.isEmpty();
}

ZlAnswer ScriptedPrompt::MsgBox(const QString& text, ZlButtons buttons, const QString& title, ZlAnswer defaultButton,
                                ZlIcon icon)
{
    auto& queue = answers_[title];
    ZlAnswer a = Refusal(buttons);
    if (queue.isEmpty())
        ADD_FAILURE() << "unexpected box \"" << title.toStdString() << "\": " << text.toStdString();
    else
        a = queue.takeFirst();
    // Recorded for unexpected boxes too, with the refusal they got. The default button is only
    // noted and never decides the answer.
    boxes.append({title, text, buttons, a, defaultButton, icon});
    return a;
}

QString ScriptedPrompt::BrowseForFolder(const QString& title, const QString&)
{
    if (folders_.isEmpty()) {
        ADD_FAILURE() << "unexpected folder choice " << title.toStdString();
        return {};
    }
    return folders_.takeFirst();
}

QString ScriptedPrompt::OpenFileName(const QString& title, const QString&, const QString&)
{
    if (files_.isEmpty()) {
        ADD_FAILURE() << "unexpected file choice " << title.toStdString();
        return {};
    }
    return files_.takeFirst();
}

// Shares the queue of OpenFileName: after file("a").file("b"), a save followed by an open gets "a"
// and then "b".
QString ScriptedPrompt::SaveFileName(const QString& title, const QString& startFile, const QString& filter)
{
    return OpenFileName(title, startFile, filter);
}

QAction* ScriptedPrompt::PopupMenu(QMenu& menu, const QPoint&)
{
    QStringList visible;
    for (QAction* action : menu.actions())
        if (action->isVisible())
            visible << action->objectName();
    // Logged before the pick, so an unexpected popup is listed too. Disabled items count as
    // visible: a, disabled b and hidden c in menu m give "m:a,b".
    popups << menu.objectName() + QLatin1Char(':') + visible.join(QLatin1Char(','));
    if (menuPicks_.isEmpty()) {
        ADD_FAILURE() << "unexpected popup menu " << menu.objectName().toStdString();
        return nullptr;
    }
    // The pick is used up even if no action matches it.
    const QString name = menuPicks_.takeFirst();
    for (QAction* action : menu.actions())
        if (action->objectName() == name && action->isEnabled() && action->isVisible())
            return action;
    if (!name.isEmpty())
        ADD_FAILURE() << "menu " << menu.objectName().toStdString() << " offers no enabled " << name.toStdString();
    return nullptr;
}

bool ScriptedPrompt::ShellOpen(const QString& file)
{
    opened.append(file);
    return shellOpenWorks;
}

bool ScriptedPrompt::runHandler(QWidget& window)
{
    windows.append(window.objectName());
    auto& queue = handlers_[window.objectName()];
    if (queue.isEmpty()) {
        ADD_FAILURE() << "unexpected window " << window.objectName().toStdString();
        return false;
    }
    // Taken out before it runs, because the handler may open another window or queue more
    // handlers, and an insertion into handlers_ can invalidate the queue reference.
    auto handler = queue.takeFirst();
    window.show();
    // Delivers the pending show events, so the handler meets a window already laid out.
    QCoreApplication::processEvents();
    handler(window);
    return true;
}

int ScriptedPrompt::RunModal(QDialog& dialog)
{
    // Clears a result left from an earlier run; Accepted is then returned only if this run sets
    // it.
    dialog.setResult(QDialog::Rejected);
    if (!runHandler(dialog)) {
        dialog.close();
        return QDialog::Rejected;
    }
    // A handler that accepted has already hidden the dialog, so its result stands; closing one
    // still visible rejects it.
    if (dialog.isVisible())
        dialog.close();  // as the close box would
    return dialog.result();
}

void ScriptedPrompt::ShowModeless(QWidget& window)
{
    // A modeless window may stay open after its handler (the test looks at
    // it later); a caller that polls it must be given a handler that ends it.
    if (!runHandler(window))
        window.close();
}
