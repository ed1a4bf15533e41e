// The frame of the TAP and serial interface pages: enabled box, port 1-16 (a
// stored port shows as its number), the line lists from and into one
// "9600,n,8,1" text, init string; Apply writes audit row and settings, clears
// the run flag while disabled, asks for everyone once per change. A typed
// port (or baud) is a change. Failures go to the reporter and run again.
#pragma once

#include "admin/interfaces/InterfacePages.h"
#include "admin/shell/SettingsPage.h"

#include <QCheckBox>
#include <QLabel>

class QGridLayout;

namespace zladmin {

class SerialLinePage : public SettingsPage {
    Q_OBJECT
public:
    // What a page stores and where.
    struct Columns {
        QString prefix;          // "vedezo": _enabled, _port, _init_string
        QString settingsColumn;  // the line settings text
        QString runColumn;       // of the control row
        QString serviceColumn;   // of users
        QString auditObject;
        QString disableTitle;
        const char* loadProcedure;
        const char* applyProcedure;
    };

    QLabel lblEnabled, lblPort, lblBaud, lblParity, lblDataBits, lblStopBits, lblInit;
    LetterList lstPort, lstBaud, lstParity, lstDataBits, lstStopBits;
    QLineEdit finit;
    QPushButton apply;

    void Apply() override { apply_Click(); }

public slots:
    void apply_Click();

protected:
    // enabledBox is a member of the page, not yet built while this runs.
    SerialLinePage(const QString& formName, QWidget* parent, const QString& question, Columns columns, QCheckBox& enabledBox);

    // The rows from the enabled box to the stop bits (called by the page once
    // its enabled box exists); a page adds its own rows after them.
    void addLineRows();
    QGridLayout* grid() const { return grid_; }
    int nextRow() const { return nextRow_; }
    void addRow(QLabel& label, const char* text, QWidget& control);
    void addInitRow();
    void placeApply();

    // Reads the enabled, port, line settings and init columns plus extra;
    // the record set is kept for the page's own columns (index 4 on).
    std::unique_ptr<RecordSet> LoadLine(const QStringList& extra, bool emptyForZeroPort);
    // The page's own columns of the settings UPDATE.
    virtual QList<QPair<QString, VbValue>> ExtraValues() const { return {}; }

private:
    void showPort(qint32 port, bool emptyForZero);

    Columns columns_;
    QCheckBox& enabled_;
    QGridLayout* grid_;
    int nextRow_ = 0;
    bool enabledState_ = false;
};

}  // namespace zladmin
