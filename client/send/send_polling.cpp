// The send window's polling: each tick checks the client's clock against the
// scheduler's stamp (re-synchronising when it drifted), shows the server
// time, and refreshes the five counters of this client's open transactions;
// the failure warning, cancel all, reset and the counter panels' clicks.
// A tick retries a failing step twice, then gives up until the next tick.
#include "client/core/ClientWindowRegistry.h"
#include "client/core/QCNet.h"
#include "client/send/frmFailureWarning.h"
#include "client/send/send_form.h"
#include "shared/db/QueryObject.h"
#include "shared/db/RecordSet.h"
#include "shared/db/mdlDatabase.h"
#include "shared/files/OwnFolder.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/forms/ModuleEntry.h"
#include "shared/log/ErrorGuard.h"
#include "shared/process/DataWait.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/text/Cp1252.h"
#include "shared/text/ZlText.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/widgets/ZlHaltRoad.h"
#include "shared/widgets/ZlPrompt.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

namespace zlc {

namespace {

// The drift that counts as lost synchronisation: 0.00035 day.
constexpr double kMostDriftSeconds = 0.00035 * 86400.0;
// serverdown.txt is read for its title and text only.
constexpr int kLongestNoticeLine = 1000;

// The tick's own retry: two more tries after a pause, then it gives up.
struct TickGaveUp {};

// Runs one step of a tick, handing RetriedAfter a handler that decides whether a failure may be
// tried again. The count lives in QCNet::ErrorCount, which repeat_timer_Timer zeroes at the start
// of the tick and this function never resets. From 0, the first and second failures each pause
// half a second, and the third throws TickGaveUp, which passes through the calling step up to the
// timer's handler.
template <class Step>
auto TickStep(send_form&, Step&& step) -> decltype(step())
{
    return RetriedAfter(
        [](const ZlError&) {
            QCNet::ErrorCount += 1;
            if (QCNet::ErrorCount >= 3)
                throw TickGaveUp{};
            mdlZLCommon::Pause(0.5);
        },
        std::forward<Step>(step));
}

// Takes the first line as the title and the second as the text. False means there is no notice to
// show, while a file with fewer than two lines throws, so TickStep sees it as a failed try.
bool ReadNotice(QString& title, QString& text)
{
    // The notice is the family's, beside the program: believed only when it is
    // the user's or root's and nobody else may write it or a folder above it.
    // Another is passed over as if there were none, with its line.
    QByteArray notice;
    QString refusal;
    if (!OwnFolder::ReadOwnFile(QCNet::ProgramFolder() + QStringLiteral("serverdown.txt"), OwnFolder::Rule::Family,
                                notice, &refusal)) {
        if (!refusal.isEmpty())
            std::fprintf(stderr, "%s\n", refusal.toLocal8Bit().constData());
        return false;
    }
    QBuffer f(&notice);
    f.open(QIODevice::ReadOnly);
    const auto line = [&f](QString& out) {
        if (f.atEnd())
            return false;
        // The two extra bytes leave room for CR LF after a line of the full 1000. The buffer is
        // opened without text mode, so the CR arrives too and both endings are stripped below.
        QString s = Cp1252::decodeOutside(f.readLine(kLongestNoticeLine + 2));
        while (s.endsWith(u'\n') || s.endsWith(u'\r'))
            s.chop(1);
        out = ZlText::CutChars(s, kLongestNoticeLine);
        return true;
    };
    if (!line(title) || !line(text))
        throw ZlError(62, QStringLiteral("Input past end of file"));
    return true;
}

}  // namespace

// Reads the scheduler's state, its time stamp and its pause flag from the first row of the control
// table. The result is true whenever it returns at all; failure is reported by throwing, which is
// what TickStep needs in order to retry.
bool send_form::ReadControlRow(bool& schedState, QDateTime& stamp, bool& paused)
{
    QCNet::OpenDatabase();
    auto rs = QCNet::Db->OpenRecordset(
        QStringLiteral("SELECT \"sched_state\", \"zephlink_time\", \"zephlink_pause\" FROM \"control\""));
    if (rs->Eof())
        throw ZlError(3021, QStringLiteral("No current record."));
    // A null column does not throw: the flags fall back to false and the stamp to an invalid
    // QDateTime. A null state therefore reads as a stopped scheduler in CheckClock.
    schedState = rs->Fields(QStringLiteral("sched_state")).toCBool().value_or(false);
    stamp = rs->Fields(QStringLiteral("zephlink_time")).toCDate().value_or(QDateTime());
    paused = rs->Fields(QStringLiteral("zephlink_pause")).toCBool().value_or(false);
    return true;
}

// Computes ServerTimeOffset from a stamp caught just as it changes. A stamp that was already there
// may be of any age, so the control row is read again about once a second, up to five times, until
// it differs from the one passed in.
void send_form::Resynchronise(const QDateTime& stamp)
{
    if (QCNet::UseSqlServer) {
        // The server's own clock, taken at start-up, stays.
        QCNet::TimeNotSynchronized = false;
        return;
    }
    QCNet::ShowWarning(QStringLiteral("Synchronizing time with database. Please wait"));
    QCoreApplication::processEvents();
    // Besides being the value to compare with in the loop, this stops CheckClock from coming back
    // here for the same stamp: a new attempt needs a stamp that has moved on.
    LastServerTime = stamp;
    QDateTime now = stamp;
    bool sched = false, paused = false;
    for (int n = 0; n < 5 && now == LastServerTime; ++n) {
        mdlZLCommon::Pause(1.0);
        TickStep(*this, [&] { return ReadControlRow(sched, now, paused); });
    }
    if (now != LastServerTime) {
        // The offset is a fraction of a day, positive when the server is ahead: a stamp 30 seconds
        // later than this PC's clock gives 30000 / 86400000, about 0.000347.
        ctx().ServerTimeOffset = double(QDateTime::currentDateTime().msecsTo(now)) / 86400000.0;
        QCNet::TimeNotSynchronized = false;
    } else {
        // The stamp stood still, so no offset can be derived. TimeNotSynchronized stays set, which
        // keeps the clock red and lets a later tick try again.
        ctx().ServerTimeOffset = 0;
    }
    ZlHaltRoad::HideWarning();
    QCoreApplication::processEvents();
}

// Sets TimeNotSynchronized but does not clear it when the drift is small again; clearing is left
// to Resynchronise. It runs before ShowClockState, which turns the flag into the clock's colour.
void send_form::CheckClock()
{
    bool sched = false, paused = false;
    QDateTime stamp;
    TickStep(*this, [&] { return ReadControlRow(sched, stamp, paused); });
    // The drift is in whole seconds and the limit works out at 30.24, so 30 seconds still passes
    // and 31 counts as lost. The sign is dropped because a clock may be ahead or behind.
    const qint64 drift = std::llabs(mdlDatabase::NowCorrected().secsTo(stamp));
    if (double(drift) > kMostDriftSeconds || !sched)
        QCNet::TimeNotSynchronized = true;
    // Resynchronising waits for a moving stamp, so it is attempted only with the scheduler
    // running, not paused, and the stamp different from the last one tried.
    if (QCNet::TimeNotSynchronized && stamp != LastServerTime && !paused && sched)
        Resynchronise(stamp);
}

// The label's own colour is the memory of what was last shown. The notice therefore appears on the
// change to red and not again on each tick while synchronisation remains lost.
void send_form::ShowClockState()
{
    const bool red = zltime.palette().color(QPalette::WindowText) == Qt::red;
    if (QCNet::TimeNotSynchronized && !red) {
        QPalette p = zltime.palette();
        p.setColor(QPalette::WindowText, Qt::red);
        zltime.setPalette(p);
        QString title, text;
        if (TickStep(*this, [&] { return ReadNotice(title, text); }))
            MsgBox(text, ZlButtons::OK, title);
    } else if (!QCNet::TimeNotSynchronized && red) {
        QPalette p = zltime.palette();
        p.setColor(QPalette::WindowText, Qt::black);
        zltime.setPalette(p);
    }
}

// The C locale keeps the text independent of the system's regional settings. With month-first
// dates 14:05 shows as "02:05 PM" and 09:05 as "09:05 AM"; otherwise they show as "14:05" and
// "9:05".
void send_form::ShowClockText()
{
    const QDateTime now = mdlDatabase::NowCorrected();
    const QLocale c = QLocale::c();
    zltime.setText(QCNet::MonthFirstDates
                       ? c.toString(now, QStringLiteral("MM/dd/yy")) + QStringLiteral("  ") +
                             c.toString(now, QStringLiteral("hh:mm AP"))
                       : c.toString(now, QStringLiteral("dd/MM/yy")) + QStringLiteral("  ") +
                             c.toString(now, QStringLiteral("h:mm")));
}

// One polling round. The timer is stopped for its duration and restarted at the end, so the
// interval, read afresh from the settings each time, runs from the end of one round to the start
// of the next.
void send_form::repeat_timer_Timer()
{
    QCNet::ErrorCount = 0;
    if (Unloading) {
        repeat_timer.stop();
        return;
    }
    // The steps below pump events and may open modal windows, so this handler could be entered
    // again before the round has finished.
    if (PollBusy)
        return;
    PollBusy = true;
    repeat_timer.stop();
    repeat_timer.setInterval(QCNet::Settings.Freq * 1000);
    // The random delay lies between 50 and 99, and the second argument shrinks as it grows, so
    // that their product stays at or just under 1000: 50 goes with 20, 60 with 16, 99 with 10.
    const int delay = int(50 * QRandomGenerator::global()->generateDouble() + 50);
    mdlDatabase::SetEngineOptions(delay, 1000 / delay);
    DataWait::For(WaitClock::Real(), 1000, [this] { return !CountersBusy; }, {}, 100);
    try {
        // The wait above can run out with a refresh still under way, so the flag is tested again.
        // If it is still set, this round only restarts the timer.
        if (!CountersBusy) {
            if (QCNet::Settings.SyncTimeWithServer) {
                CheckClock();
                ShowClockState();
            }
            ShowClockText();
            update_counters();
        }
    } catch (const TickGaveUp&) {
        // The connection is dropped after repeated failures, except while a send is using it.
        // ReadControlRow and update_counters both call OpenDatabase before they query.
        if (!SendBusy)
            SkipFailure([] { QCNet::Db->CloseDb(); });
    }
    PollBusy = false;
    // Unloading may have been set while events were being pumped, and a closing window must not
    // start its timer again.
    if (!Unloading)
        repeat_timer.start();
}

// Recounts the rows of each transaction still flagged open in SentTransactions and adds the totals
// kept for closed ones. The panels are written only after the loop, so a query that throws midway
// leaves their old texts standing.
void send_form::CountTransactions()
{
    qint32 sched = 0, pend = 0, sentOpen = 0, badOpen = 0;
    NVPList& list = QCNet::SentTransactions;
    for (int i = 1; i <= list.Count(); ++i) {
        if (!list.GetValueByIndex(i).toCBool().value_or(false))
            continue;
        auto rs = QCNet::Db->OpenRecordset(
            QStringLiteral("SELECT \"sent\", \"error\", \"scheduled\", \"carrier\" FROM \"messages\" WHERE "
                           "\"transaction\" = ?"),
            8, true, true, -1, {list.GetNameByIndex(i).toInt()});
        QCoreApplication::processEvents();
        int rows = 0, finished = 0, s = 0, b = 0, p = 0, q = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            const auto flag = [&rs](const char* c) { return rs->Fields(QLatin1String(c)).toCBool().value_or(false); };
            ++rows;
            // The order of the tests matters. Cancelled rows carry both error and sent, and must
            // count as bad. A row neither finished nor local goes to Sched while its scheduled
            // column is false, and to Pend once it is true.
            if (flag("error")) {
                ++b, ++finished;
            } else if (flag("sent")) {
                ++s, ++finished;
            } else if (rs->Fields(QStringLiteral("carrier")).toText().startsWith(u'(')) {
                // A local recipient's row is delivered once it is written;
                // the routing marks it routed and leaves it for the reply
                // window, so it counts as sent routed or not.
                ++s, ++finished;
            } else if (!flag("scheduled")) {
                ++q;
            } else {
                ++p;
            }
        }
        // With four rows, two sent, one bad and one pending, finished is 3, so the counts go to
        // the open totals and are taken anew next time. Once the last is sent, 3 and 1 move to the
        // closed totals and the flag is cleared, so the transaction is not queried or added again.
        // One without rows closes too, adding nothing.
        if (finished == rows) {
            list.SetValueByIndex(i, VbValue(false), VbValue::vbBoolean);
            ClosedSentCount += s;
            ClosedBadCount += b;
        } else {
            sentOpen += s;
            badOpen += b;
        }
        QCoreApplication::processEvents();
        sched += q;
        pend += p;
    }
    sbrCounters.setPanelText(1, QStringLiteral("Sched:  %1").arg(sched));
    sbrCounters.setPanelText(2, QStringLiteral("Pend:  %1").arg(pend));
    sbrCounters.setPanelText(3, QStringLiteral("Sent:  %1").arg(ClosedSentCount + sentOpen));
    qint32 badCount = ClosedBadCount + badOpen;
    UpdateBad(badCount);
}

// Counts the local recipient's rows that are routed but not yet marked sent. update_counters calls
// it only while no replies window is open.
void send_form::CountReplies()
{
    if (LocalRecipient.isEmpty()) {
        sbrCounters.setPanelText(5, QStringLiteral("Rcvd:  0"));
        return;
    }
    auto rs = QCNet::Db->OpenRecordset(
        QStringLiteral("SELECT COUNT(*) AS cnt FROM \"messages\" WHERE \"user\" = ? AND \"sent\" = %1 AND "
                       "\"scheduled\" = %2")
            .arg(mdlDatabase::SqlFalse(), mdlDatabase::SqlTrue()),
        8, true, true, -1, {LocalRecipient});
    sbrCounters.setPanelText(
        5, QStringLiteral("Rcvd:  %1").arg(rs->Eof() ? 0 : rs->Fields(QStringLiteral("cnt")).toCLng().value_or(0)));
    QCoreApplication::processEvents();
}

// Refreshes the panels, from the timer's round or from elsewhere. CountersBusy turns away a nested
// call made while events are pumped, and the timer's round waits on the same flag.
void send_form::update_counters()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    if (CountersBusy)
        return;
    CountersBusy = true;
    // A failed refresh ends silently; the panels keep their last texts.
    try {
        // With no transactions recorded, the first four panels are left as they are and the
        // messages table is not queried for them.
        if (QCNet::SentTransactions.Count() > 0) {
            QCNet::OpenDatabase();
            CountTransactions();
        }
        // A replies window that has been unloaded can still be among the top-level widgets, so its
        // state is checked as well as its name.
        QWidget* replies = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<ZlForm*>(w);
                form && form->objectName() == QLatin1String("frmReplies") && !form->Unloaded())
                replies = w;
        // While the replies window is open its list is the count.
        if (ZlList* list = replies ? replies->findChild<ZlList*>(QStringLiteral("lstMessages")) : nullptr)
            sbrCounters.setPanelText(5, QStringLiteral("Rcvd:  %1").arg(LocalRecipient.isEmpty() ? 0 : list->ListCount()));
        if (!replies) {
            if (!LocalRecipient.isEmpty())
                QCNet::OpenDatabase();
            CountReplies();
        }
    } catch (const ZlError&) {
    }
    CountersBusy = false;
}

// Shows the bad count and warns when it has changed to a value other than zero: 2 to 3 warns, 3 to
// 3 and 3 to 0 do not.
void send_form::UpdateBad(qint32& count)
{
    // The previous count is read back from the panel itself, "Bad:  3" giving 3, so the wording
    // with its colon is part of the logic. Text without a number gives 0.
    const QString after = mdlZLCommon::TextAfter(sbrCounters.PanelText(4), QStringLiteral(":"), QString());
    const qint32 old = after.trimmed().toInt();
    sbrCounters.setPanelText(4, QStringLiteral("Bad:  %1").arg(count));
    if (count == old || count == 0)
        return;
    // The suppression is good for one warning: the first change that would have raised it clears
    // the flag.
    if (SuppressFailureWarning || !QCNet::Settings.WarningPopup) {
        SuppressFailureWarning = false;
        return;
    }
    SkipFailure([this] {
        showNormal();
        QCoreApplication::processEvents();
        raise();
        activateWindow();
        show();
        QCoreApplication::processEvents();
        QCNet::RemoveTrayIcon();
        frmFailureWarning warning;
        warning.Load();
        Prompt().RunModal(warning);
    });
    SuppressFailureWarning = false;
}

// Works on the database rows, not on the list: the transactions remain open here, and the next
// CountTransactions finds the rows finished and closes those with nothing else waiting.
void send_form::cancel_all_messages()
{
    QCNet::ErrorCount = 0;
    QCNet::ErrorSeries = 0;
    if (MsgBoxDefaultNo(QStringLiteral("Are you sure you want to cancel all the pending messages (not scheduled or "
                                       "repeating messages)?"),
                        QStringLiteral("Cancel Pending Messages")) != ZlAnswer::Yes)
        return;
    // As the question says: only the rows already routed and waiting, of the
    // open transactions; a row the scheduler has not taken yet is spared.
    Guarded("cancel_all_messages", [] {
        QCNet::OpenDatabase();
        QStringList statements;
        const NVPList& list = QCNet::SentTransactions;
        for (int i = 1; i <= list.Count(); ++i) {
            if (!list.GetValueByIndex(i).toCBool().value_or(false))
                continue;
            // Setting error along with sent makes the cancelled rows count as Bad, since
            // CountTransactions tests error first.
            statements << QStringLiteral("UPDATE \"messages\" SET \"sent\" = %1, \"error\" = %1, \"scheduled\" = %1 "
                                         "WHERE \"transaction\" = %2 AND \"sent\" = %3 AND \"scheduled\" = %1")
                              .arg(mdlDatabase::SqlTrue(),
                                   mdlDatabase::SqlNumber(VbValue(qint32(list.GetNameByIndex(i).toInt()))),
                                   mdlDatabase::SqlFalse());
        }
        QCNet::Db->BulkExecute(statements, false, 30);
    });
    QCoreApplication::processEvents();
    sbrCounters.setPanelText(2, QStringLiteral("Pend:  0"));
    MsgBox(QStringLiteral("All Pending messages have been canceled"), ZlButtons::OK, QStringLiteral("Messages Canceled"));
}

// Forgets the transactions and their totals without touching the database. The panels must be
// written here because update_counters skips CountTransactions once the list is empty, and
// UpdateBad takes its previous count from panel 4.
void send_form::reset_counters_Click()
{
    QCNet::SentTransactions.Clear();
    ClosedSentCount = 0;
    ClosedBadCount = 0;
    for (QAction* a : {pending, sent, bad})
        a->setEnabled(false);
    sbrCounters.setPanelText(1, QStringLiteral("Sched:  0"));
    sbrCounters.setPanelText(2, QStringLiteral("Pend:  0"));
    sbrCounters.setPanelText(3, QStringLiteral("Sent:  0"));
    sbrCounters.setPanelText(4, QStringLiteral("Bad:  0"));
}

// A right click acts on the Pend panel alone, where it offers to cancel; any other button opens
// the window that belongs to the panel.
void send_form::sbrCounters_PanelClick(int index)
{
    if (sbrCounters.LastButton() == Qt::RightButton) {
        if (index == 2)
            cancel_all_messages();
        return;
    }
    // Panels are numbered from 1, so the empty first slot lets the index be used directly: 2 opens
    // pending_form.
    static const char* windows[] = {nullptr, "sched_form", "pending_form", "sent_form", "bad_form"};
    if (index >= 1 && index <= 4) {
        if (QCNet::Settings.RemoveLogs)
            return;
        // The send window is disabled before the other opens, and enabled again here only if that
        // fails; after a success it is still disabled on return. The replies window below opens
        // without disabling it.
        QCNet::DisableSendForm();
        if (!QCNet::OpenWindow(QLatin1String(windows[index])))
            QCNet::EnableSendForm();
    } else if (index == 5) {
        QCNet::OpenWindow(QStringLiteral("frmReplies"));
    }
}

}  // namespace zlc
