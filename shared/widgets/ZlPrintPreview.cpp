/*
 * Shows the report document's pages in a preview widget and sends the same pages to a printer.
 * Preview sets up an internal PDF printer and makes the view ask for its pages, which paintPreview
 * draws; PrintDoc paints on the chosen printer instead and keeps the reason of a failure. Toolbar
 * clicks and calls from code both go through PressButton, where a listener can cancel before
 * buttonAction runs.
 */
#include "shared/widgets/ZlPrintPreview.h"

#include "shared/widgets/ZlTwips.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

struct Button {
    const char* key;
    const char* text;
    const char* icon;
    QStyle::StandardPixmap fallback;
};
// The order is a contract: a row's position is the ButtonIndex given to listeners and the case
// number in buttonAction, so a row moved here must move there too. The key becomes the action's
// object name and reaches listeners as ButtonKey.
const Button kButtons[] = {
    {"Print", "Print", "document-print", QStyle::SP_DialogSaveButton},
    {"ZoomIn", "Zoom In", "zoom-in", QStyle::SP_ArrowUp},
    {"ZoomOut", "Zoom Out", "zoom-out", QStyle::SP_ArrowDown},
    {"FitWidth", "Fit Width", "zoom-fit-width", QStyle::SP_TitleBarMaxButton},
    {"First", "First Page", "go-first", QStyle::SP_MediaSkipBackward},
    {"Previous", "Previous Page", "go-previous", QStyle::SP_ArrowLeft},
    {"Next", "Next Page", "go-next", QStyle::SP_ArrowRight},
    {"Last", "Last Page", "go-last", QStyle::SP_MediaSkipForward},
};

}  // namespace

ZlPrintPreview::ZlPrintPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SGP"));
    previewPrinter_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    previewPrinter_->setOutputFormat(QPrinter::PdfFormat);  // never reaches a real printer
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("SGP_toolbar"));
    for (int i = 0; i < int(std::size(kButtons)); ++i) {
        const Button& b = kButtons[i];
        QAction* a = toolBar_->addAction(QIcon::fromTheme(QLatin1String(b.icon), style()->standardIcon(b.fallback)),
                                         QString::fromLatin1(b.text));
        a->setObjectName(QString::fromLatin1(b.key));
        connect(a, &QAction::triggered, this, [this, i] { PressButton(i); });
        buttons_ << a;
    }
    layout->addWidget(toolBar_);
    view_ = new QPrintPreviewWidget(previewPrinter_.get(), this);
    view_->setObjectName(QStringLiteral("SGP_view"));
    connect(view_, &QPrintPreviewWidget::paintRequested, this, &ZlPrintPreview::paintPreview);
    layout->addWidget(view_, 1);
    setFocusProxy(view_);
}

// Defined here, where QPrinter is complete, because the unique_ptr member has to delete one.
ZlPrintPreview::~ZlPrintPreview() = default;

void ZlPrintPreview::paintPreview(QPrinter* printer)
{
    QPainter painter(printer);
    PaintOn(painter, *printer, 1, Pages());
}

void ZlPrintPreview::Preview(int iPage)
{
    previewPrinter_->setFullPage(true);
    previewPrinter_->setPageLayout(PageLayout());
    // Emits paintRequested, so paintPreview lays the pages out before the next line picks one; the
    // page layout must be set by then.
    view_->updatePreview();
    view_->setCurrentPage(std::clamp(iPage, 1, Pages()));
}

int ZlPrintPreview::CurrentPage() const { return view_->currentPage(); }

bool ZlPrintPreview::PrintDoc(int StartPage, int EndPage)
{
    printError_.clear();
    // The copy shares ownership, so the printer lives until the job ends even if setPrinter
    // replaces it meanwhile.
    std::shared_ptr<QPrinter> target = printer_;
    if (!target) {
        target = std::make_shared<QPrinter>(QPrinter::HighResolution);
        target->setPrinterName(PrinterName);
    }
    if (!target->isValid()) {
        printError_ = QStringLiteral("the printer \"%1\" is not available").arg(target->printerName());
        return false;
    }
    if (!PaintPages(*target, StartPage, EndPage)) {
        // A PDF target has a file rather than a device, so its message names the output file.
        printError_ = target->outputFormat() == QPrinter::PdfFormat
                          ? QStringLiteral("the file \"%1\" could not be written").arg(target->outputFileName())
                          : QStringLiteral("the printer \"%1\" did not take the pages").arg(target->printerName());
        return false;
    }
    // Painting can succeed while the job itself fails, so the printer's state is asked as well.
    if (target->printerState() == QPrinter::Error || target->printerState() == QPrinter::Aborted) {
        printError_ = QStringLiteral("the printer \"%1\" reported an error").arg(target->printerName());
        return false;
    }
    return true;
}

// Only repaints what is already laid out; a changed document or page layout needs Preview.
void ZlPrintPreview::Refresh()
{
    update();
    view_->update();
}

void ZlPrintPreview::setWidth(int twips) { resize(std::max(0, ZlTwips::ToPixels(twips)), height()); }
void ZlPrintPreview::setHeight(int twips) { resize(width(), std::max(0, ZlTwips::ToPixelsY(twips))); }

void ZlPrintPreview::PressButton(int ButtonIndex)
{
    // Code may pass any index; one outside the toolbar does nothing and raises no signal.
    if (ButtonIndex < 0 || ButtonIndex >= buttons_.size())
        return;
    bool Cancel = false;
    // Cancel travels by reference, so only a directly connected handler can set it before it is
    // read below.
    emit BeforeButtonClick(ButtonIndex, buttons_[ButtonIndex]->objectName(), Cancel);
    if (!Cancel)
        buttonAction(ButtonIndex);
}

void ZlPrintPreview::buttonAction(int index)
{
    switch (index) {
    case 0:
        PrintDoc(1, Pages());
        break;
    case 1:
        view_->zoomIn();
        break;
    case 2:
        view_->zoomOut();
        break;
    case 3:
        view_->fitToWidth();
        break;
    case 4:
        view_->setCurrentPage(1);
        break;
    case 5:
        view_->setCurrentPage(std::max(1, view_->currentPage() - 1));
        break;
    case 6:
        // Stops at the last page: on page 5 of 5, min(5, 6) stays 5.
        view_->setCurrentPage(std::min(view_->pageCount(), view_->currentPage() + 1));
        break;
    case 7:
        view_->setCurrentPage(view_->pageCount());
        break;
    default:
        break;
    }
}
