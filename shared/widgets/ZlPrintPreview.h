// The print-preview control of the report window: a ZlReportDocument shown page by
// page in a QPrintPreviewWidget under a toolbar whose button 0 is Print, then zoom in,
// zoom out, fit, first, previous, next and last page. Every button first raises
// BeforeButtonClick; Cancel set true stops the control's own action. PrintDoc lays the
// same pages out on the printer given (the program's one printer) or on PrinterName; a
// failure leaves PrintDoc false and its reason in PrintError, nothing is thrown.
#pragma once

#include "shared/widgets/ZlReportDocument.h"

#include <QWidget>

#include <memory>

class QAction;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;

class ZlPrintPreview : public QWidget, public ZlReportDocument {
    Q_OBJECT
public:
    explicit ZlPrintPreview(QWidget* parent = nullptr);
    ~ZlPrintPreview() override;

    // Lays the document out and shows page iPage.
    void Preview(int iPage);
    // Prints pages StartPage to EndPage; false when the printer could not
    // take them (PrintError says why).
    bool PrintDoc(int StartPage, int EndPage);
    QString PrintError() const { return printError_; }
    void Refresh();
    // The control's size in twips.
    void setWidth(int twips);
    void setHeight(int twips);

    // The printer PrintDoc uses; none: a printer named PrinterName.
    void setPrinter(std::shared_ptr<QPrinter> printer) { printer_ = std::move(printer); }
    std::shared_ptr<QPrinter> printer() const { return printer_; }

    // The toolbar's buttons in order, and pressing one as a click does.
    QToolBar* toolBar() const { return toolBar_; }
    void PressButton(int ButtonIndex);
    QPrintPreviewWidget* previewWidget() const { return view_; }
    // The page shown (from 1).
    int CurrentPage() const;

signals:
    void BeforeButtonClick(int ButtonIndex, const QString& ButtonKey, bool& Cancel);

private:
    void buttonAction(int index);
    void paintPreview(QPrinter* printer);

    QToolBar* toolBar_ = nullptr;
    QPrintPreviewWidget* view_ = nullptr;
    std::unique_ptr<QPrinter> previewPrinter_;
    std::shared_ptr<QPrinter> printer_;
    QList<QAction*> buttons_;
    QString printError_;
};
