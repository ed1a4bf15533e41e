// The twips conversion that follows the program's font, and the text fit:
// a layout drawn for the design face keeps its texts whole under larger
// fonts; CutTexts finds each kind of cut control (and only those); the
// fitter wraps or elides a text that still does not fit, with its whole text
// as tool tip, and shows it whole again once there is room.
#include "FontTest.h"

#include "support/TextFitWalk.h"

#include "shared/widgets/ZlList.h"
#include "shared/widgets/ZlPrompt.h"
#include "shared/widgets/ZlTextFit.h"
#include "shared/widgets/ZlTwips.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

class TextFit : public FontTest {
protected:
    static QStringList Cuts(QWidget& window)
    {
        window.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QStringList out;
        for (const ZlTextFit::Cut& cut : ZlTextFit::CutTexts(&window))
            out << cut.where;
        return out;
    }
};

TEST_F(TextFit, TwipsScaleByTheFontsCharacterWidthAndLineHeight)
{
    for (const int points : {7, 9, 12, 20}) {
        UseFont(points);
        const QFontMetricsF m(QApplication::font());
        const double sx = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                          52 / ZlTwips::kDesignCharWidth;
        const double sy = m.height() / ZlTwips::kDesignLineHeight;
        EXPECT_NEAR(ZlTwips::ScaleX(), sx, 1e-9) << points;
        EXPECT_NEAR(ZlTwips::ScaleY(), sy, 1e-9) << points;
        EXPECT_EQ(ZlTwips::Rect(1500, 3000, 15000, 1500),
                  QRect(qRound(100 * sx), qRound(200 * sy), qRound(1000 * sx), qRound(100 * sy)))
            << points;
        // Pixels read back as twips come back to the same pixels, so stored
        // places and mouse points do not creep.
        for (int px = 0; px < 2000; ++px) {
            ASSERT_EQ(ZlTwips::ToPixels(ZlTwips::FromPixels(px)), px) << points;
            ASSERT_EQ(ZlTwips::ToPixelsY(ZlTwips::FromPixelsY(px)), px) << points;
        }
    }
}

// Labels, buttons and boxes drawn for the design face with the little room
// the layouts gave them keep their texts whole whatever the program's font.
TEST_F(TextFit, ALayoutInTwipsKeepsItsTextsUnderEveryFont)
{
    for (const int points : {6, 9, 11, 14, 18}) {
        UseFont(points);
        QWidget form;
        form.setObjectName(QStringLiteral("form"));
        form.resize(ZlTwips::Size(6000, 3000));
        auto* label = new QLabel(QStringLiteral("Database Directory"), &form);
        label->setGeometry(ZlTwips::Rect(120, 120, 1500, 255));
        auto* check = new QCheckBox(QStringLiteral("Connector16"), &form);
        check->setGeometry(ZlTwips::Rect(120, 500, 1500, 255));
        auto* button = new QPushButton(QStringLiteral("Show All Connectors"), &form);
        button->setGeometry(ZlTwips::Rect(120, 900, 1675, 375));
        EXPECT_EQ(Cuts(form), QStringList()) << points;
    }
}

TEST_F(TextFit, EachKindOfCutControlIsFoundAndNoneThatFits)
{
    QWidget window;
    window.setObjectName(QStringLiteral("win"));
    window.resize(400, 300);
    const auto place = [&](QWidget* w, const char* name, const QRect& r) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(r);
    };
    const QString longText = QStringLiteral("A caption far too long for its room");
    place(new QLabel(longText, &window), "label", {0, 0, 40, 20});
    place(new QLabel(QStringLiteral("ok"), &window), "labelFits", {0, 20, 200, 20});
    place(new QPushButton(longText, &window), "button", {0, 40, 60, 24});
    place(new QCheckBox(longText, &window), "check", {0, 70, 60, 20});
    place(new QRadioButton(longText, &window), "radio", {0, 90, 60, 20});
    place(new QGroupBox(longText, &window), "group", {0, 110, 60, 40});
    // Whole within its own box, but past its parent's right edge.
    place(new QLabel(QStringLiteral("Outside"), &window), "beyond", {380, 160, 100, 20});
    auto* hidden = new QLabel(longText, &window);
    place(hidden, "hidden", {0, 180, 10, 20});
    hidden->hide();
    auto* list = new QTreeWidget(&window);
    place(list, "list", {0, 200, 300, 90});
    list->setHeaderLabels({QStringLiteral("Name"), longText});
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 30);
    QStringList cuts = Cuts(window);
    cuts.sort();
    EXPECT_EQ(cuts, (QStringList{"win/beyond", "win/button", "win/check", "win/group", "win/label", "win/list:column 1",
                                 "win/radio"}));
}

// The walk reads list cells as well: a cell whose column is narrower than
// its text is a cut, and a date column fitted to a date and time holds one
// under every font ("2024-05-08 12:0..." was what 1400 twips showed).
TEST_F(TextFit, ListCellsNarrowerThanTheirTextAreFoundAndADateColumnHoldsItsDate)
{
    for (const int points : {7, 9, 12, 16}) {
        UseFont(points);
        QWidget window;
        window.setObjectName(QStringLiteral("win"));
        window.resize(900, 200);
        auto* list = new ZlList(&window);
        list->setObjectName(QStringLiteral("list"));
        list->setGeometry(0, 0, 900, 200);
        list->setColumns({QStringLiteral("Id"), QStringLiteral("Sent"), QStringLiteral("M"),
                          QStringLiteral("Carrier"), QStringLiteral("hidden")});
        list->setColumnWidth(1, ZlTwips::ToPixels(1400));
        list->setColumnWidth(2, 40);
        list->setColumnHidden(4, true);
        list->AddItem(QStringLiteral("1\t2024-05-08 12:00:00\tA message longer than its column\tsnpp\ta text that "
                                     "no column shows"));
        list->FitDateTimeColumn(1);
        EXPECT_EQ(Cuts(window), QStringList{QStringLiteral("win/list:row 0 column 2")}) << points;
        list->setColumnWidth(1, list->DateTimeWidth() - 1);
        EXPECT_EQ(Cuts(window), (QStringList{QStringLiteral("win/list:row 0 column 1"),
                                             QStringLiteral("win/list:row 0 column 2")}))
            << points;
    }
}

TEST_F(TextFit, EveryPageOfATabWidgetIsWalked)
{
    QTabWidget tabs;
    tabs.setObjectName(QStringLiteral("tabs"));
    tabs.resize(300, 200);
    for (const char* name : {"first", "second"}) {
        auto* page = new QWidget;
        auto* label = new QLabel(QStringLiteral("A caption far too long for its room"), page);
        label->setObjectName(QLatin1String(name));
        label->setGeometry(0, 0, 30, 20);
        tabs.addTab(page, QLatin1String(name));
    }
    EXPECT_EQ(Cuts(tabs), (QStringList{"tabs/first", "tabs/second"}));
    EXPECT_EQ(tabs.currentIndex(), 0);
}

// What the fitter does once a window shows: a label with two lines of room
// wraps; one with a single line, one in a layout and a button are drawn
// elided, their whole text the tool tip and still their text(); a wider room
// draws the whole text again. The walk still counts the shortened ones.
TEST_F(TextFit, TheFitterWrapsOrElidesAndRestores)
{
    ZlTextFit::Install();
    QWidget window;
    window.setObjectName(QStringLiteral("win"));
    window.resize(400, 300);
    const QString text = QStringLiteral("Program Directory of the installation");
    const int line = QFontMetrics(window.font()).lineSpacing();
    auto* wraps = new QLabel(text, &window);
    wraps->setGeometry(0, 0, 150, 3 * line);
    auto* elided = new QLabel(text, &window);
    elided->setObjectName(QStringLiteral("elided"));
    elided->setGeometry(0, 100, 80, line);
    auto* button = new QPushButton(text, &window);
    button->setGeometry(0, 150, 80, 28);
    auto* inLayout = new QWidget(&window);
    inLayout->setGeometry(0, 200, 60, 30);
    auto* row = new QHBoxLayout(inLayout);
    row->setContentsMargins(0, 0, 0, 0);
    auto* laidOut = new QLabel(text);
    row->addWidget(laidOut);
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    EXPECT_TRUE(wraps->wordWrap());
    EXPECT_EQ(wraps->toolTip(), QString());  // wrapped, it fits
    EXPECT_FALSE(laidOut->wordWrap());
    for (QWidget* w : std::initializer_list<QWidget*>{elided, button, laidOut}) {
        EXPECT_EQ(ZlTextFit::FullText(w), text);
        EXPECT_EQ(w->toolTip(), text);
    }
    // Drawn as a label holding the elided text would be.
    QLabel twin(QFontMetrics(elided->font()).elidedText(text, Qt::ElideRight, 80), &window);
    twin.setGeometry(0, 250, 80, line);
    twin.show();
    EXPECT_EQ(elided->grab().toImage(), twin.grab().toImage());
    bool counted = false;
    for (const ZlTextFit::Cut& cut : ZlTextFit::CutTexts(&window))
        counted = counted || (cut.where == QLatin1String("win/elided") && cut.text == text);
    EXPECT_TRUE(counted);

    elided->resize(600, line);
    EXPECT_EQ(elided->toolTip(), QString());
    QLabel whole(text, &window);
    whole.setGeometry(0, 250, 600, line);
    whole.show();
    EXPECT_EQ(elided->grab().toImage(), whole.grab().toImage());
}

// Message boxes are walked as forms are: the production box, shown
// offscreen, keeps its text and buttons whole, and its title too, which a
// window manager draws in a title bar beside the window's icon and its
// buttons. No bar is drawn offscreen, so its room is reasoned from the
// box's font and style: the title in the box's font made bold, and the
// icon and three buttons, each at least as wide as a line is high. A box
// whose text is wider than that keeps the width Qt gives it.
TEST_F(TextFit, NoMessageBoxCutsItsTitle)
{
    const struct {
        const char* name;
        const char* text;
        const char* title;
        ZlButtons buttons;
        ZlIcon icon;
    } cases[] = {
        {"backup_complete", "Backup complete.", "Backup Complete", ZlButtons::OK, ZlIcon::None},
        {"halted", "Halted", "Stop", ZlButtons::OK, ZlIcon::Critical},
        {"question", "Apply?", "Domain POP Mail Collection", ZlButtons::YesNoCancel, ZlIcon::Question},
        {"long_text",
         "The Zephlink database has not been backed up for more than a week. Do you want it to be backed up now? "
         "(typically only takes a few seconds)",
         "Backup Now?", ZlButtons::YesNo, ZlIcon::None},
    };
    for (const int points : {9, 14}) {
        UseFont(points);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(points) + " points");
            const QString title = QLatin1String(c.title);
            QMessageBox* box = NewMessageBox(QLatin1String(c.text), c.buttons, title, FirstButton(c.buttons), c.icon,
                                             nullptr);
            const QString shot = QStringLiteral("msgbox_%1_%2pt").arg(QLatin1String(c.name)).arg(points);
            EXPECT_EQ(CheckTextFit(box, QStringLiteral("widgets"), shot), QStringList());
            QFont bold = box->font();
            bold.setBold(true);
            const int line = QFontMetrics(box->font()).height();
            const int bar = qMax(line, box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box));
            EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 4 * bar) << box->width();
            EXPECT_GE(box->width(), TitleRoom(*box, title));
            if (QLatin1String(c.name) == QLatin1String("long_text")) {
                // Its text sets its width, as in Qt's own box.
                QMessageBox plain(QMessageBox::NoIcon, title, QLatin1String(c.text), QMessageBox::Yes | QMessageBox::No);
                EXPECT_EQ(CheckTextFit(&plain, QStringLiteral("widgets"), QStringLiteral("msgbox_qt_long_text")),
                          QStringList());
                EXPECT_GT(plain.width(), TitleRoom(plain, title));
                EXPECT_EQ(box->width(), plain.width());
                EXPECT_EQ(box->height(), plain.height());
            }
            box->close();  // deletes itself
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

}  // namespace
