// The scheduler's routing and connector assignment, owned by its main form (its tick calls
// schedule_messages, schedule_dialers and IncTransLife). Routing turns due, unscheduled queue rows
// into rows a connector can claim (holds, groups, on-call, duplicates, repeats, forwards,
// rejections with notices); assignment writes carriers with waiting rows into free connectors'
// dialers rows. Database and file failures go through the guard ("Procedure: <name>") and rerun.
#pragma once

#include "shared/db/NVPList.h"
#include "shared/text/VbValue.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class DBObject;
class RecordSet;

// A two-dimensional table addressed [column][row], as the assignment's
// candidate table is kept.
using SchedTable = std::vector<std::vector<VbValue>>;

class SchedRouting {
public:
    // Where time comes from: the local date and time, the clock corrected to
    // the database server, and a monotonic millisecond count for the pass's
    // time budget. Tests pass fakes.
    struct Clock {
        std::function<QDateTime()> LocalNow;
        std::function<QDateTime()> CorrectedNow;
        std::function<qint64()> ElapsedMs;
        static Clock System();
    };

    // rotationOffset and recentTransactions: the form's own; null keeps ones
    // of our own. The connection is fetched anew for every pass (the form
    // releases and reopens it around maintenance).
    explicit SchedRouting(DBObject& SchedDb, Clock clock = Clock::System(), qint32* rotationOffset = nullptr,
                          NVPList* recentTransactions = nullptr);
    SchedRouting(std::function<DBObject&()> SchedDb, Clock clock, qint32* rotationOffset = nullptr,
                 NVPList* recentTransactions = nullptr);

    // The tick's copies of the settings row.
    qint32 sched_poll = 1;
    qint32 retry_interval = 0;
    bool roverid_enabled = false;
    QString Postmaster;
    QString Domain;
    QString rizedavi_path;  // ends with "/"
    qint32 dialer_threshold = 0;

    // (transaction|recipient) keys of the last two to three minutes.
    NVPList& RecentTransactions;

    // The desktop client's log call (the form's GUILogIt); unset writes nothing.
    std::function<void(const QString& level, const QString& destinations, const QString& event,
                       const QString& text)>
        GUILogIt;

    // One routing pass of at most 5 s; true when selected rows were left.
    bool schedule_messages();
    // One assignment pass; the number of waiting rows.
    qint32 schedule_dialers();

    // Duplicate test: true when the key was already remembered.
    bool FindTrans(qint32 transaction, const QString& recipient);
    // Ages every remembered key by one minute; drops those aged twice.
    void IncTransLife();

    // The scheduler's notice writer (failure or success notices).
    void SendNotifications(const QString& messageText, const QString& sender, const QString& recipient, bool failed,
                           const QString& errorText);

    // Sorts rows low..high (high 0: the whole table) by keyColumn, ascending,
    // numbers compared; not stable, as the assignment's tie order shows.
    static void ArrayQuickSort(SchedTable& table, int columnCount, int keyColumn, int low, int high);
    static void SwapArray(SchedTable& table, int columnCount, int rowA, int rowB);

    // True for a weekly on-call window holding (weekday 1 = Sunday, time).
    static bool OnCallNow(int startDay, const QTime& startTime, int stopDay, const QTime& stopTime, int day,
                          const QTime& time);
    // True when a member may receive a group message from station.
    struct ServiceFlags {
        bool ascii = false, mail = false, web = false, tap = false, serial = false, gui = false;
    };
    static bool StationPermitted(qint32 station, const ServiceFlags& flags);

    qint32 RotationOffset() const { return *rotationOffset_; }

private:
    struct Row;
    struct PassState;

    void handleRow(const Row& r, PassState& pass);
    void groupBranch(const Row& r, PassState& pass);
    void onCallExpansion(const Row& r, PassState& pass, bool& noMemberRouted);
    void plainExpansion(const Row& r, PassState& pass, RecordSet& members, bool& noMemberRouted);
    void plainBranch(const Row& r, PassState& pass);
    bool isDuplicate(const Row& r, const QString& recipientName, const PassState& pass);
    void insertMemberRow(const Row& r, const QString& member, const QString& memberMailFile);
    void insertRepeat(const Row& r, const QString& carrier);
    void forward(const Row& r, const PassState& pass);
    void rejectRow(const Row& r, const PassState& pass, const QString& rejectionText);
    // The rejected row's copy of its drop file from process/ to bad/, both
    // folders as opened; the copy removed when it cannot go there.
    void moveDropFileToBad(const QString& name, const QString& from, const QString& to);
    void closeGroupRow(const Row& r);
    QString copyKeptMail(const Row& r, const PassState& pass);
    void deleteKeptMail(const Row& r, const PassState& pass);

    DBObject& db() const { return dbProvider_(); }

    std::function<DBObject&()> dbProvider_;
    Clock clock_;
    qint32 ownRotation_ = 0;
    qint32* rotationOffset_;
    NVPList ownRecent_;
};
