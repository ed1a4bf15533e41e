/*
 * Builds the window that starts and stops a server through two callbacks and shows its log and
 * counts. The owner sets OnStart and OnStop before showing the window, because the show itself
 * starts the server. Other threads never touch the widgets: they raise a counter under the lock or
 * pass a line, and a queued signal lets the window's own thread do the drawing. Closing the window
 * calls OnStop whatever state the buttons are in.
 */
#include "servers/common/MainFrm.h"

#include "shared/files/OwnFolder.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// The window builds this box once and runs it again for each Help > About; accept only ends the
// modal run and hides it. iniName is the bare file name, so "/etc/x/a.ini" is shown as "a.ini".
TfrmAbout::TfrmAbout(const QString& displayName, const QString& iniName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About ") + displayName);
    resize(249, 166);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(displayName + QStringLiteral(" version 10.2"), this));
    layout->addWidget(new QLabel(QStringLiteral("Refer to the ") + iniName + QStringLiteral(" file for setup info"), this));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setDefault(true);
    layout->addWidget(btnClose);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmMain::TfrmMain(const QString& displayName, const QString& iniPath, bool oneCounter, QWidget* parent)
    : QWidget(parent), iniPath_(iniPath)
{
    setWindowTitle(displayName);
    setFixedSize(514, 465 + 24);
    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(QStringLiteral("&File"));
    mnuFileStart = file->addAction(QStringLiteral("Star&t"), this, [this] { btnStartClick(); });
    mnuFileStop = file->addAction(QStringLiteral("Sto&p"), this, [this] { btnStopClick(); });
    mnuFileExit = file->addAction(QStringLiteral("E&xit"), this, [this] { mnuFileExitClick(); });
    mnuEditPreferences = menu->addMenu(QStringLiteral("&Edit"))
                             ->addAction(QStringLiteral("&Preferences"), this, [this] { mnuEditPreferencesClick(); });
    QMenu* view = menu->addMenu(QStringLiteral("&View"));
    mnuViewResetCounters = view->addAction(QStringLiteral("&Reset Counters"), this, [this] { mnuViewResetCountersClick(); });
    mnuViewClearLog = view->addAction(QStringLiteral("&Clear Log"), this, [this] { mnuViewClearLogClick(); });
    About = new TfrmAbout(displayName, QFileInfo(iniPath).fileName(), this);
    mnuHelpAbout = menu->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"), this, [this] { About->exec(); });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    mmoLog = new QPlainTextEdit(this);
    mmoLog->setReadOnly(true);
    mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The box keeps its newest 10,001 lines: the first goes when one more comes.
    mmoLog->setMaximumBlockCount(10001);
    layout->addWidget(mmoLog);
    auto* row = new QHBoxLayout;
    auto* goodLabel = new QLabel(oneCounter ? QStringLiteral(" Records") : QStringLiteral(" Good"), this);
    goodLabel->setStyleSheet(QStringLiteral("color: green"));
    edtGood = new QLineEdit(QStringLiteral("0"), this);
    edtGood->setReadOnly(true);
    edtGood->setFixedWidth(41);
    row->addWidget(goodLabel);
    row->addWidget(edtGood);
    // The second counter's field exists even with oneCounter, where it is merely hidden, because
    // showCounters writes to both fields without asking which layout is in use.
    edtBad = new QLineEdit(QStringLiteral("0"), this);
    edtBad->setReadOnly(true);
    edtBad->setFixedWidth(41);
    if (!oneCounter) {
        auto* badLabel = new QLabel(QStringLiteral("  Bad"), this);
        badLabel->setStyleSheet(QStringLiteral("color: maroon"));
        row->addWidget(badLabel);
        row->addWidget(edtBad);
    } else {
        edtBad->hide();
    }
    row->addStretch();
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStop = new QPushButton(QStringLiteral("Stop"), this);
    btnStop->setEnabled(false);
    row->addWidget(btnStart);
    row->addWidget(btnStop);
    layout->addLayout(row);
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    // Queued even when the sender is the window's own thread, so a line appears only once the
    // event loop runs, and lines from one thread keep their order.
    connect(this, &TfrmMain::lineArrived, this, [this](const QString& line) { mmoLog->appendPlainText(line); },
            Qt::QueuedConnection);
    connect(this, &TfrmMain::countersChanged, this, [this] { showCounters(); }, Qt::QueuedConnection);
}

// The buttons switch before the callback runs, and an empty callback is passed over. The enabled
// state of btnStop doubles as the "running" flag that mnuFileExitClick reads.
void TfrmMain::btnStartClick()
{
    btnStop->setEnabled(true);
    btnStart->setEnabled(false);
    if (OnStart)
        OnStart();
}

void TfrmMain::btnStopClick()
{
    btnStop->setEnabled(false);
    btnStart->setEnabled(true);
    if (OnStop)
        OnStop();
}

// A running server is stopped first, and the events queued by then, such as its last log lines,
// are handled before the window closes. closeEvent then calls OnStop a second time, so the
// callback must bear being called on a stopped server.
void TfrmMain::mnuFileExitClick()
{
    if (btnStop->isEnabled()) {
        btnStopClick();
        QCoreApplication::processEvents();
    }
    close();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    btnStartClick();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (OnStop)
        OnStop();
    event->accept();
}

// The lock is released before the signal goes out, and the signal carries no number: showCounters
// reads the totals when it runs. Two quick calls from 0 may therefore both draw 2, and the last
// drawing is never behind the count.
void TfrmMain::IncGood()
{
    {
        std::lock_guard l(lock_);
        ++good_;
    }
    emit countersChanged();
}

void TfrmMain::IncBad()
{
    {
        std::lock_guard l(lock_);
        ++bad_;
    }
    emit countersChanged();
}

int TfrmMain::Good() const
{
    std::lock_guard l(lock_);
    return good_;
}

int TfrmMain::Bad() const
{
    std::lock_guard l(lock_);
    return bad_;
}

void TfrmMain::AddLine(const QString& line) { emit lineArrived(line); }

void TfrmMain::showCounters()
{
    std::lock_guard l(lock_);
    edtGood->setText(QString::number(good_));
    edtBad->setText(QString::number(bad_));
}

// The inner block must end before showCounters, which takes the same non-recursive mutex; holding
// it across the call would deadlock the window.
void TfrmMain::mnuViewResetCountersClick()
{
    {
        std::lock_guard l(lock_);
        good_ = 0;
        bad_ = 0;
    }
    showCounters();
    QCoreApplication::processEvents();
}

void TfrmMain::mnuViewClearLogClick()
{
    mmoLog->clear();
    QCoreApplication::processEvents();
}

void TfrmMain::mnuEditPreferencesClick()
{
    // The settings file is the server's own: handed to the desktop only as
    // a file the family's rule takes, never through a link at its name.
    QString refusal;
    // An invalid address stops before the desktop is asked. The refusal's own text is shown if
    // there is one; the general message covers a desktop that could not open the file.
    const QUrl url = OwnFolder::ShownFileUrl(iniPath_, &refusal);
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        QMessageBox::critical(this, windowTitle(),
                              refusal.isEmpty() ? QStringLiteral("Unable to open the settings file") : refusal);
}
