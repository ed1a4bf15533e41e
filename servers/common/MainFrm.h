// The socket servers' window: Start and Stop, the log box (at most 10,001
// lines, fed by a queued signal from any thread), the Good and Bad counters
// (one counter, "Records", for the record servers), the menus and the About
// box. Counters are raised from connection threads under the window's lock.
// Preferences opens the settings file with the desktop's handler, else says
// "Unable to open the settings file".
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <mutex>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    TfrmAbout(const QString& displayName, const QString& iniName, QWidget* parent = nullptr);
    QPushButton* btnClose = nullptr;
};

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // oneCounter: the record servers' single "Records" counter.
    TfrmMain(const QString& displayName, const QString& iniPath, bool oneCounter = false, QWidget* parent = nullptr);

    std::function<void()> OnStart;
    std::function<void()> OnStop;

    void IncGood();
    void IncBad();
    // A line for the log box; any thread.
    void AddLine(const QString& line);
    int Good() const;
    int Bad() const;

    QPlainTextEdit* mmoLog = nullptr;
    QLineEdit* edtGood = nullptr;
    QLineEdit* edtBad = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QAction* mnuFileStart = nullptr;
    QAction* mnuFileStop = nullptr;
    QAction* mnuFileExit = nullptr;
    QAction* mnuEditPreferences = nullptr;
    QAction* mnuViewResetCounters = nullptr;
    QAction* mnuViewClearLog = nullptr;
    QAction* mnuHelpAbout = nullptr;
    TfrmAbout* About = nullptr;

    void btnStartClick();
    void btnStopClick();
    void mnuFileExitClick();
    void mnuViewResetCountersClick();
    void mnuViewClearLogClick();
    void mnuEditPreferencesClick();

signals:
    void lineArrived(const QString& line);
    void countersChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showCounters();
    QString iniPath_;
    mutable std::mutex lock_;
    int good_ = 0;
    int bad_ = 0;
};
