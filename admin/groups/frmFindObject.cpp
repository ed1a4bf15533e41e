#include "admin/groups/frmFindObject.h"

#include "admin/shell/PageSteps.h"
#include "admin/shell/tadmin.h"
#include "admin/shell/treeform.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>

namespace zladmin::groups {

namespace {

QPointer<frmFindObject>& TheWindow()
{
    static QPointer<frmFindObject> window;
    return window;
}

}  // namespace

frmFindObject::frmFindObject(QWidget* owner) : ZlForm(QStringLiteral("frmFindObject"), owner)
{
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Find In Tree"));
    const struct {
        QWidget* w;
        const char* name;
        const char* text;
    } controls[] = {
        {&lblSearchString, "lblSearchString", "Search text"}, {&txtSearchString, "txtSearchString", nullptr},
        {&lblFullName, "lblFullName", "Full Name"},           {&txtFullName, "txtFullName", nullptr},
        {&lblLookIn, "lblLookIn", "Look In:"},                {&chkCarriers, "chkCarriers", "Carriers"},
        {&chkRecipients, "chkRecipients", "Recipients"},      {&chkGroups, "chkGroups", "Groups"},
        {&chkDisplayGroups, "chkDisplayGroups", "Display Groups"}, {&btnFindFirst, "btnFindFirst", "Find &First"},
        {&btnFindPrevious, "btnFindPrevious", " &Previous"},  {&btnFindNext, "btnFindNext", "&Next"},
        {&bntClose, "bntClose", "&Close"},
    };
    for (const auto& c : controls) {
        c.w->setParent(this);
        c.w->setObjectName(QLatin1String(c.name));
        c.w->installEventFilter(this);
        SetCaption(*c.w, c.text);
    }
    lblFullName.setEnabled(false);
    txtFullName.setEnabled(false);
    auto* grid = new QGridLayout(this);  // owned by the window
    grid->addWidget(&lblSearchString, 0, 0);
    grid->addWidget(&txtSearchString, 0, 1, 1, 3);
    grid->addWidget(&lblFullName, 1, 0);
    grid->addWidget(&txtFullName, 1, 1, 1, 3);
    grid->addWidget(&lblLookIn, 2, 0);
    grid->addWidget(&chkCarriers, 2, 1, 1, 3);
    grid->addWidget(&chkRecipients, 3, 1, 1, 3);
    grid->addWidget(&chkGroups, 4, 1, 1, 3);
    grid->addWidget(&chkDisplayGroups, 5, 1, 1, 3);
    grid->addWidget(&btnFindFirst, 6, 0);
    grid->addWidget(&btnFindPrevious, 6, 1);
    grid->addWidget(&btnFindNext, 6, 2);
    grid->addWidget(&bntClose, 6, 3);
    connect(&btnFindFirst, &QPushButton::clicked, this, &frmFindObject::btnFindFirst_Click);
    connect(&btnFindNext, &QPushButton::clicked, this, &frmFindObject::btnFindNext_Click);
    connect(&btnFindPrevious, &QPushButton::clicked, this, &frmFindObject::btnFindPrevious_Click);
    connect(&bntClose, &QPushButton::clicked, this, &frmFindObject::bntClose_Click);
    connect(&txtSearchString, &QLineEdit::textChanged, this, [this] { setDefaultButton(&btnFindFirst); });
}

frmFindObject* frmFindObject::Instance() { return TheWindow(); }

void frmFindObject::Open(QWidget* owner, int findWhat)
{
    QPointer<frmFindObject>& window = TheWindow();
    if (!window)
        window = new frmFindObject(owner);  // owned by the main window, lives as long as it
    window->FindWhat = qint16(findWhat);
    if (window->isVisible()) {
        window->raise();
        window->activateWindow();
        return;
    }
    window->Load();
    Prompt().ShowModeless(*window);
}

void frmFindObject::Load()
{
    setWindowIcon(QApplication::windowIcon());
    adjustSize();
    if (tadmin* main = MainWindow()) {
        const QRect m = main->frameGeometry();
        move(m.left() + m.width() - frameGeometry().width() - ZlTwips::ToPixels(200),
             m.top() + ZlTwips::ToPixelsY(200));
    }
    txtSearchString.clear();
    txtFullName.clear();
    setDefaultButton(nullptr);
    chkCarriers.setChecked(FindWhat & 1);
    chkRecipients.setChecked(FindWhat & 2);
    chkGroups.setChecked(FindWhat & 4);
    chkDisplayGroups.setChecked(FindWhat & 8);
}

QVector<frmFindObject::Branch> frmFindObject::Branches() const
{
    return {{1, const_cast<QCheckBox*>(&chkCarriers), QStringLiteral("carriers")},
            {2, const_cast<QCheckBox*>(&chkRecipients), QStringLiteral("recipients")},
            {4, const_cast<QCheckBox*>(&chkGroups), QStringLiteral("groups")},
            {8, const_cast<QCheckBox*>(&chkDisplayGroups), QStringLiteral("display_groups")}};
}

bool frmFindObject::Matches(const QString& key, bool byTextOnly) const
{
    const ZlTree& tree = MainWindow()->tree()->tree;
    const QString text = txtSearchString.text().toLower();
    return tree.Text(key).toLower().contains(text) || (!byTextOnly && tree.Tag(key).toLower().contains(text));
}

void frmFindObject::Select(const QString& key, int bit)
{
    treeform* form = MainWindow()->tree();
    ZlTree& tree = form->tree;
    if (!form->LastSelectedNode.isEmpty() && tree.Exists(form->LastSelectedNode))
        tree.SetBold(form->LastSelectedNode, false);
    form->LastSelectedNode = key;
    tree.SetBold(key, true);
    tree.SetSelected(key);
    txtFullName.setText(bit == 1 ? tree.Text(key) : tree.Tag(key));
    FoundNode = key;
    FoundKind = bit;
}

void frmFindObject::NoMatch() { MsgBox(QStringLiteral("No matches found"), ZlButtons::OK, QStringLiteral("Find")); }

void frmFindObject::btnFindFirst_Click()
{
    if (!MainWindow() || !MainWindow()->tree())
        return;
    const ZlTree& tree = MainWindow()->tree()->tree;
    for (const Branch& b : Branches()) {
        if (!b.box->isChecked() || tree.Children(b.rootKey) == 0)
            continue;
        FoundNode.clear();
        for (const QString& key : tree.ChildKeys(b.rootKey))
            // The first search knows a carrier by its name alone.
            if (Matches(key, b.bit == 1)) {
                Select(key, b.bit);
                btnFindNext.setFocus();
                return;
            }
    }
    NoMatch();
}

void frmFindObject::Walk(bool forward)
{
    if (!MainWindow() || !MainWindow()->tree())
        return;
    const ZlTree& tree = MainWindow()->tree()->tree;
    // A match whose node has gone since counts as none.
    if (!FoundNode.isEmpty() && !tree.Exists(FoundNode))
        FoundNode.clear();
    QVector<Branch> branches = Branches();
    if (!forward)
        std::reverse(branches.begin(), branches.end());
    for (const Branch& b : branches) {
        if (!b.box->isChecked())
            continue;
        QStringList keys = tree.ChildKeys(b.rootKey);
        if (!forward)
            std::reverse(keys.begin(), keys.end());
        int from = 0;
        if (!FoundNode.isEmpty()) {
            if (FoundKind != b.bit)
                continue;
            from = int(keys.indexOf(FoundNode)) + 1;
        }
        FoundNode.clear();
        for (int i = from; i < keys.size(); ++i)
            if (Matches(keys[i], false)) {
                Select(keys[i], b.bit);
                return;
            }
    }
    NoMatch();
}

void frmFindObject::btnFindNext_Click() { Walk(true); }
void frmFindObject::btnFindPrevious_Click() { Walk(false); }
void frmFindObject::bntClose_Click() { hide(); }

void frmFindObject::closeEvent(QCloseEvent* event)
{
    // The window object and its current match stay for the next opening.
    event->ignore();
    hide();
}

bool frmFindObject::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched != &txtSearchString) {
        const QString typed = static_cast<QKeyEvent*>(event)->text().toLower();
        if (typed == QLatin1String("f"))
            btnFindFirst_Click();
        else if (typed == QLatin1String("p"))
            btnFindPrevious_Click();
        else if (typed == QLatin1String("n"))
            btnFindNext_Click();
        else if (typed == QLatin1String("c"))
            bntClose_Click();
    }
    return ZlForm::eventFilter(watched, event);
}

}  // namespace zladmin::groups
