/*
 * Finds control texts that do not fit their room and makes them readable. Measure compares the
 * room a text needs with the room in view; CutTexts uses it to list the cuts of a window, and Fit
 * uses it to wrap or elide a text and offer the whole of it as a tool tip. Install puts a filter
 * on the application that calls Fit when windows are shown and widgets resized. The text property
 * itself is left alone, so measuring again starts from the whole text.
 */
#include "shared/widgets/ZlTextFit.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeView>

namespace ZlTextFit {

namespace {

// Dynamic property that marks a tool tip as set by GiveTip, so that tips set by the program are
// neither overwritten nor removed.
const char* const kOwnTip = "zlOwnTip";

QString ShownText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return box->title();
    return {};
}

// Under AutoText, QLabel decides by the text itself, so the same test is made here.
bool IsRichText(const QLabel* label)
{
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The widget's own rectangle cut by every ancestor up to its window; a
// scroll area's viewport does not cut, as its contents can be scrolled to.
QSize VisibleSize(const QWidget* widget)
{
    // The rectangle stays in the widget's own coordinates throughout; offset is the widget's
    // position within the ancestor being looked at.
    QRect visible(QPoint(0, 0), widget->size());
    QPoint offset(0, 0);
    for (const QWidget* child = widget; !child->isWindow() && child->parentWidget(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        offset += child->pos();
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent)
            break;
        // -offset puts the ancestor's rectangle into the widget's coordinates. A label 100 wide at
        // x 60 in a parent 120 wide meets a rectangle from -60 to 59 and keeps 60 of its width.
        visible &= QRect(-offset, parent->size());
    }
    return visible.isValid() ? visible.size() : QSize(0, 0);
}

// What the ancestors cut off comes off the room the control has.
QSize Has(const QWidget* widget)
{
    const QSize visible = VisibleSize(widget);
    return {visible.width(), visible.height()};
}

// Returns false when there is no text to judge, either because it is empty or because the label
// shows a pixmap; room is then not to be used.
bool MeasureLabel(const QLabel* label, Room& room)
{
    const QString text = FullText(label);
    if (text.isEmpty() || !label->pixmap().isNull())
        return false;
    room.has = Has(label);
    if (IsRichText(label) || label->wordWrap()) {
        // A rich or wrapping text is laid out by the label itself; the fitter
        // never shortens it, so its own hint is the whole text's.
        const int height = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        // A wrapping label can take any width, so it needs 0 there and the height for its present
        // width decides.
        room.needed = QSize(label->wordWrap() ? 0 : label->sizeHint().width(), height);
        return true;
    }
    const QFontMetrics metrics(label->font());
    // With a buddy, the & of a shortcut is not drawn, so it must not count towards the width.
    const int flags = label->buddy() ? Qt::TextShowMnemonic : 0;
    const QSize textSize = metrics.size(flags, text);
    int indent = label->indent();
    // A negative indent means QLabel picks its own: half the width of an x when there is a frame,
    // otherwise none.
    if (indent < 0)
        indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const QRect contents = label->contentsRect();
    // Everything around the text is added to its size. With a text of 80, a label 100 wide whose
    // contents are 96, no margin and an indent of 3, the label needs 80 + 4 + 3 = 87.
    const int frameW = label->width() - contents.width() + 2 * label->margin() + indent;
    const int frameH = label->height() - contents.height() + 2 * label->margin();
    room.needed = QSize(textSize.width() + frameW, textSize.height() + frameH);
    return true;
}

QStyle::SubElement ContentsElement(const QAbstractButton* button)
{
    if (qobject_cast<const QCheckBox*>(button))
        return QStyle::SE_CheckBoxContents;
    if (qobject_cast<const QRadioButton*>(button))
        return QStyle::SE_RadioButtonContents;
    return QStyle::SE_PushButtonContents;
}

// Handles push buttons, check boxes and radio buttons; another kind, such as a tool button,
// returns false and is left unmeasured.
bool MeasureButton(const QAbstractButton* button, Room& room)
{
    if (!qobject_cast<const QPushButton*>(button) && !qobject_cast<const QCheckBox*>(button) &&
        !qobject_cast<const QRadioButton*>(button))
        return false;
    const QString text = FullText(button);
    if (text.isEmpty())
        return false;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    // The style says how much of the button is left for contents; the rest, such as borders or the
    // check indicator, is added to the text's size below.
    const QRect contents = button->style()->subElementRect(ContentsElement(button), &option, button);
    const QSize textSize = QFontMetrics(button->font()).size(Qt::TextShowMnemonic, text);
    int width = textSize.width();
    int height = textSize.height();
    if (!button->icon().isNull()) {
        // The 4 is the gap between icon and text. A text of 60 with a 16-wide icon takes 80; if
        // the button is 90 wide and its contents 84, it needs 86.
        width += button->iconSize().width() + 4;
        height = qMax(height, button->iconSize().height());
    }
    room.needed = QSize(width + button->width() - contents.width(), height + button->height() - contents.height());
    room.has = Has(button);
    return true;
}

bool MeasureGroupBox(const QGroupBox* box, Room& room)
{
    const QString text = FullText(box);
    if (text.isEmpty())
        return false;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = text;
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The title stands in from the frame's left by the style's margin; the
    // same margin is its due on the right.
    const int checkWidth = box->isCheckable() ? box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) : 0;
    // With a title 70 wide that starts at 9 and no check box, the box needs 70 + 2 * 9 = 88. The
    // height is the style's own for the label.
    room.needed = QSize(QFontMetrics(box->font()).horizontalAdvance(text) + checkWidth + 2 * qMax(0, label.left()),
                        label.height());
    room.has = Has(box);
    return true;
}

// Searches nested layouts too, since a widget in an inner row is still positioned by the layout of
// its parent.
bool InLayout(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->layout() && InLayout(item->layout(), widget))
            return true;
    }
    return false;
}

bool PlacedByLayout(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    return parent && parent->layout() && InLayout(parent->layout(), widget);
}

QString NameOf(const QObject* object)
{
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

// Falls back to class names, so unnamed widgets of one class in a window share the same place.
QString Where(const QWidget* window, const QWidget* widget)
{
    return NameOf(window) + QLatin1Char('/') + NameOf(widget);
}

void MeasureHeaders(QWidget* window, const QHeaderView* header, QList<Cut>& cuts)
{
    if (!header->model() || header->orientation() != Qt::Horizontal)
        return;
    // The header is reported under the name of the view that holds it.
    const QString owner = Where(window, header->parentWidget() ? header->parentWidget() : header);
    for (int section = 0; section < header->count(); ++section) {
        const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
        // A hidden or zero-width section shows no text, so it cannot cut any.
        if (text.isEmpty() || header->isSectionHidden(section) || header->sectionSize(section) == 0)
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.text = text;
        option.section = section;
        option.textAlignment = header->defaultAlignment();
        Room room;
        // The empty size leaves the style to work out the section's size from the option's text
        // and font.
        room.needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        room.has = QSize(header->sectionSize(section), header->height());
        // A header taller than its text is the view's business, not a cut.
        room.needed.setHeight(qMin(room.needed.height(), room.has.height()));
        if (!room.fits())
            cuts.append({owner + QStringLiteral(":column %1").arg(section), text, room});
    }
}

// The rows of a list the walk reads: enough to meet every kind of row a
// window shows without reading a long list through.
constexpr int kCellRows = 50;

// A cell's text needs what its delegate asks for it, and the first column
// of a tree the indentation as well.
void MeasureCells(QWidget* window, const QTreeView* view, QList<Cut>& cuts)
{
    const QAbstractItemModel* model = view->model();
    const QHeaderView* header = view->header();
    if (!model || !header)
        return;
    const QString owner = Where(window, view);
    // Only rows directly under the root are read; child rows of a tree are not measured.
    const int rows = qMin(model->rowCount(view->rootIndex()), kCellRows);
    for (int row = 0; row < rows; ++row) {
        if (view->isRowHidden(row, view->rootIndex()))
            continue;
        for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
            if (header->isSectionHidden(column) || header->sectionSize(column) == 0)
                continue;
            const QModelIndex index = model->index(row, column, view->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            option.fontMetrics = QFontMetrics(view->font());
            option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
            option.textElideMode = view->textElideMode();
            Room room;
            room.needed = view->itemDelegateForIndex(index)->sizeHint(option, index);
            // logicalIndex(0) is the column shown first, which need not be model column 0 once
            // columns have been moved.
            if (column == header->logicalIndex(0) && view->rootIsDecorated())
                room.needed.rwidth() += view->indentation();
            // The height is set equal to the need, so only the column's width can make a cell
            // count as cut.
            room.has = QSize(header->sectionSize(column), room.needed.height());
            if (!room.fits())
                cuts.append({owner + QStringLiteral(":row %1 column %2").arg(row).arg(column), text, room});
        }
    }
}

// A control of which no character's width is in view is out of view, not
// cut: the layouts park controls past a window's edge on purpose (verpeek's
// file fields, the monitor's connector rows of the narrow board).
bool OutOfView(const QWidget* widget, const Room& room)
{
    return room.has.width() < QFontMetrics(widget->font()).averageCharWidth() || room.has.height() == 0;
}

// Each cut once, however often the walk meets it (once per tab page).
void AddNew(QList<Cut>& cuts, QSet<QString>& seen, const QList<Cut>& found)
{
    // The key is place plus text: two unnamed labels with different texts are both listed, but
    // with the same text only the first is.
    for (const Cut& cut : found)
        if (!seen.contains(cut.where + cut.text)) {
            seen.insert(cut.where + cut.text);
            cuts.append(cut);
        }
}

// isVisibleTo asks whether a widget would show if the window did, so the window need not be on
// screen. Headers and trees have their own measuring; the rest goes through Measure, which skips
// kinds it does not know.
void MeasureVisible(QWidget* window, QList<Cut>& cuts, QSet<QString>& seen)
{
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        QList<Cut> found;
        if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
            MeasureHeaders(window, header, found);
        } else if (const auto* view = qobject_cast<const QTreeView*>(widget)) {
            MeasureCells(window, view, found);
        } else {
            Room room;
            if (!Measure(widget, room) || room.fits() || OutOfView(widget, room))
                continue;
            found.append({Where(window, widget), FullText(widget), room});
        }
        AddNew(cuts, seen, found);
    }
}

// Watches the events of the whole application and calls Fit. It returns false in each case, so no
// event is held back from its receiver.
class Fitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Resize)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // Resizes that arrive before a widget is visible are skipped below, so the children are
        // fitted together when their window is shown.
        if (event->type() == QEvent::Show && widget->isWindow()) {
            for (QWidget* child : widget->findChildren<QWidget*>())
                if (child->isVisibleTo(widget))
                    Fit(child);
        } else if (event->type() == QEvent::Resize && widget->isVisible()) {
            Fit(widget);
        }
        return false;
    }
};

}  // namespace

QString FullText(const QWidget* widget) { return ShownText(widget); }

// False means the widget is of another kind or has no text to judge; callers must check it before
// they read room.
bool Measure(const QWidget* widget, Room& room)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return MeasureLabel(label, room);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return MeasureButton(button, room);
    if (const auto* box = qobject_cast<const QGroupBox*>(widget))
        return MeasureGroupBox(box, room);
    return false;
}

// Widgets on a tab page not in front do not count as visible, so each page is brought forward in
// turn and the current one put back at the end. Switching emits the tab widget's currentChanged,
// so handlers connected to it run during the walk.
QList<Cut> CutTexts(QWidget* window)
{
    QList<Cut> cuts;
    QSet<QString> seen;
    MeasureVisible(window, cuts, seen);
    QList<QTabWidget*> tabWidgets = window->findChildren<QTabWidget*>();
    // findChildren leaves out the window itself, which may be a tab widget.
    if (auto* own = qobject_cast<QTabWidget*>(window))
        tabWidgets.prepend(own);
    for (QTabWidget* tabs : tabWidgets) {
        if (!tabs->isVisibleTo(window))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == current)
                continue;
            tabs->setCurrentIndex(i);
            // Layout work is posted, not done at once; delivering it now gives the new page its
            // final sizes before they are measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            MeasureVisible(window, cuts, seen);
        }
        tabs->setCurrentIndex(current);
    }
    return cuts;
}

// Gives a line such as: Main/Label1 "Total" needs 87x16, has 80x16.
QString Describe(const Cut& cut)
{
    return QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
        .arg(cut.where, cut.text)
        .arg(cut.room.needed.width())
        .arg(cut.room.needed.height())
        .arg(cut.room.has.width())
        .arg(cut.room.has.height());
}

namespace {

void GiveTip(QWidget* widget, const QString& full)
{
    // A tip of our own is replaced, so it follows a text that has changed.
    if (widget->toolTip().isEmpty() || widget->property(kOwnTip).toBool()) {
        widget->setToolTip(full);
        widget->setProperty(kOwnTip, true);
    }
}

void TakeTip(QWidget* widget)
{
    if (widget->property(kOwnTip).toBool()) {
        widget->setToolTip(QString());
        // Setting an invalid QVariant removes the dynamic property.
        widget->setProperty(kOwnTip, QVariant());
    }
}

// The style of a control whose text does not fit: the application's, but a
// one-line text wider than the room the control gives it is drawn elided.
// Only the drawing changes, so text() stays the whole text for the program.
class ElidingStyle : public QProxyStyle {
public:
    // Built from the style's name, so the proxy gets a base style of its own; handing it the
    // application's style object would take ownership of that.
    ElidingStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override
    {
        QString shown = text;
        const QFontMetrics metrics(painter->font());
        // Wrapping or multi-line text is drawn as it is, because eliding would squeeze it into one
        // line. A text that fits is also unchanged, so a widget can keep this style after it has
        // grown.
        if (!(flags & Qt::TextWordWrap) && !text.contains(QLatin1Char('\n')) &&
            metrics.size(flags, text).width() > rect.width())
            shown = metrics.elidedText(text, Qt::ElideRight, rect.width(), flags & Qt::TextShowMnemonic);
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, shown, textRole);
    }
};

// One instance serves all widgets, as QWidget::setStyle takes no ownership. The QPointer turns
// null when the application deletes the style, so no dead pointer is returned.
QStyle* Eliding()
{
    static QPointer<ElidingStyle> style;
    if (!style) {
        style = new ElidingStyle;
        style->setParent(QCoreApplication::instance());  // lives as long as the application
    }
    return style;
}

}  // namespace

// May run again and again on the same widget, once for each resize, so each step here must stand
// repeating. A text that fits now loses the tip given earlier, but keeps the wrapping or style it
// was given.
void Fit(QWidget* widget)
{
    Room room;
    if (!Measure(widget, room))
        return;
    if (room.fits()) {
        TakeTip(widget);
        return;
    }
    GiveTip(widget, FullText(widget));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // These are laid out by the label itself and get only the tip, including a label that an
        // earlier call made wrap.
        if (IsRichText(label) || label->wordWrap())
            return;
        // Wrapping changes the label's size hint, which a layout would act
        // on: only a label placed by twips wraps.
        if (!PlacedByLayout(label) && room.has.height() >= 2 * QFontMetrics(label->font()).lineSpacing()) {
            label->setWordWrap(true);
            Room wrapped;
            // Measured again because wrapping can still leave too many lines for the height; the
            // tip then stays.
            if (Measure(label, wrapped) && wrapped.fits())
                TakeTip(label);
            return;
        }
    }
    // Setting a style polishes the widget anew, so it is done only when the style is not yet in
    // place.
    if (widget->style() != Eliding())
        widget->setStyle(Eliding());
}

// Call it once the QApplication exists; earlier, or in a program without widgets, it does nothing.
// Repeated calls keep the one filter, which would otherwise fit each widget twice.
void Install()
{
    static QPointer<Fitter> fitter;
    if (fitter || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    fitter = new Fitter(QCoreApplication::instance());  // lives as long as the application
    QCoreApplication::instance()->installEventFilter(fitter);
}

}  // namespace ZlTextFit
