// Where the two centring helpers put a window: by the size it shows at, also
// when it is centred before it was ever shown or laid out (a window of its
// own then holds 640 by 480, an owned one 100 by 30), or when its Load fills
// or hides controls after it was centred; over an owner at the screen's
// corners and middle, whole on the screen. A window its caller moves
// after centring it keeps the caller's place.
#include "FontTest.h"

#include "support/CentredWindows.h"
#include "support/TwipsPlaces.h"

#include "shared/process/mdlZLCommonProcess.h"
#include "shared/widgets/ZlHaltRoad.h"

#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

class WindowCentring : public FontTest {};

// A dialog laid out by its layout: a few lines of text of its own width.
QDialog* LaidOutDialog(QWidget* parent, int lines)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("laid_out"));
    dialog->setWindowTitle(QStringLiteral("Laid out"));
    auto* layout = new QVBoxLayout(dialog);
    for (int i = 0; i < lines; ++i) {
        auto* label = new QLabel(QStringLiteral("Line %1 of a dialog laid out by its layout").arg(i + 1), dialog);
        label->setObjectName(QStringLiteral("line%1").arg(i + 1));
        layout->addWidget(label);
    }
    return dialog;
}

TEST_F(WindowCentring, AWindowStandsWhereItsRuleAndTheSizeItShowsAtPutIt)
{
    QWidget owner;
    owner.setObjectName(QStringLiteral("owner"));
    owner.setWindowTitle(QStringLiteral("Owner"));
    owner.resize(420, 300);
    QWidget* over = &owner;
    const QList<CentredWindow> windows = {
        {QStringLiteral("own_dialog_on_screen"), Centring::OnScreen,
         [] {
             QDialog* d = LaidOutDialog(nullptr, 3);
             mdlZLCommon::CenterForm(d);
             return d;
         }},
        {QStringLiteral("own_dialog_over_owner"), Centring::OverOwner,
         [over] {
             QDialog* d = LaidOutDialog(nullptr, 3);
             mdlZLCommon::center_on_form(d, over);
             return d;
         }},
        {QStringLiteral("owned_dialog_over_owner"), Centring::OverOwner,
         [over] {
             QDialog* d = LaidOutDialog(over, 3);
             mdlZLCommon::center_on_form(d, over);
             return d;
         }},
        {QStringLiteral("owned_dialog_on_screen"), Centring::OnScreen,
         [over] {
             QDialog* d = LaidOutDialog(over, 2);
             mdlZLCommon::CenterForm(d);
             return d;
         }},
        {QStringLiteral("sized_window_over_owner"), Centring::OverOwner,
         [over] {
             auto* w = new QWidget;
             w->setWindowTitle(QStringLiteral("Sized"));
             w->resize(500, 350);
             mdlZLCommon::center_on_form(w, over);
             return w;
         }},
        {QStringLiteral("frameless_window_on_screen"), Centring::OnScreen,
         [] {
             QDialog* d = LaidOutDialog(nullptr, 2);
             d->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
             mdlZLCommon::CenterForm(d);
             return d;
         }},
        // The warning window of the desktop programs, over a window and not.
        {QStringLiteral("frmWarning_over_owner"), Centring::OverOwner,
         [over] {
             ZlHaltRoad::ShowWarning(QStringLiteral("Warning"), QStringLiteral("Over its window"), over, false);
             return ZlHaltRoad::WarningWindow();
         },
         {}, [](QWidget*) { ZlHaltRoad::HideWarning(); }},
        {QStringLiteral("frmWarning_on_screen"), Centring::OnScreen,
         [] {
             ZlHaltRoad::ShowWarning(QStringLiteral("Warning"), QStringLiteral("On the screen"), nullptr, false);
             return ZlHaltRoad::WarningWindow();
         },
         {}, [](QWidget*) { ZlHaltRoad::HideWarning(); }},
        // Taller than its owner: by the screen's bottom edge it stays above it.
        {QStringLiteral("tall_dialog_over_owner"), Centring::OverOwner,
         [over] {
             QDialog* d = LaidOutDialog(over, 18);
             mdlZLCommon::center_on_form(d, over);
             return d;
         }},
        // Its Load goes on after centring it: rows hidden, one text made long.
        {QStringLiteral("dialog_changed_after_centring"), Centring::OverOwner,
         [over] {
             QDialog* d = LaidOutDialog(over, 8);
             mdlZLCommon::center_on_form(d, over);
             for (int i = 2; i <= 8; ++i)
                 d->findChild<QLabel*>(QStringLiteral("line%1").arg(i))->hide();
             d->findChild<QLabel*>(QStringLiteral("line1"))->setText(QString(120, QLatin1Char('x')));
             return d;
         }},
    };
    for (const int points : {8, 14}) {
        SCOPED_TRACE(points);
        UseFont(points);
        EXPECT_EQ(ExpectCentredWherever(owner, QStringLiteral("shared"), windows).size(), windows.size());
    }
}

// The place reckoned at Load is the one the window shows at, before any
// show: a caller that reads it (to keep it on the screen, say) reads that.
TEST_F(WindowCentring, ThePlaceIsRightBeforeTheWindowShows)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("A dialog not yet shown"), &dialog));
    mdlZLCommon::CenterForm(&dialog);
    const QRect before = dialog.frameGeometry();
    EXPECT_NE(before.size(), QSize(640, 480));
    EXPECT_EQ(PlaceText(before), PlaceText(CentredPlace(Centring::OnScreen, before.size(), {}, screen,
                                                        QGuiApplication::primaryScreen()->availableGeometry())));
}

TEST_F(WindowCentring, AWindowMovedAfterItWasCentredKeepsItsPlace)
{
    QWidget owner;
    owner.resize(420, 300);
    owner.move(100, 100);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    std::unique_ptr<QDialog> dialog(LaidOutDialog(&owner, 3));
    mdlZLCommon::center_on_form(dialog.get(), &owner);
    dialog->move(7, 9);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(dialog->frameGeometry().topLeft(), QPoint(7, 9));
}

}  // namespace
