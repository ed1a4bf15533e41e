// The form error handler engine of the module programs: a table of error classes (number ranges,
// retry threshold, halt round, texts, extra halt step) over the shared ErrorCount/ErrorStage. A
// transient class pauses 1-2 s and returns (the caller reruns the step), warning at each round's
// end; its last round, or any other class, halts: datagrams, the halt line straight into the log,
// the service stop or the window's unload, and the process ends. No step of it raises.
#pragma once
#include "shared/log/ErrorGuard.h"
#include "shared/log/ZlError.h"
#include <QList>
#include <QString>
#include <functional>

struct FormErrorClass {
    enum class Extra { None, DatabaseHalt, ClearCarrier, XmppText };
    // The numbers of the class: lo..hi, or only those in `listed` when it is
    // not empty; `except` are left to later classes.
    int lo = 0;
    int hi = 0;
    QList<int> listed;
    QList<int> except;
    // 0: halts at once. A class with `forceLimit` sets both counters to 100
    // first and then runs as a transient class (so it halts at once, too).
    int retryThreshold = 0;
    int haltRound = 0;
    bool forceLimit = false;
    QString warningPrefix;  // empty: no warning
    QString windowText;     // empty: no window
    QString haltPrefix;
    Extra extra = Extra::None;
    bool matches(int number) const;
    // The first class of a table that holds number; null when none does.
    static const FormErrorClass* FirstMatch(const QList<FormErrorClass>& classes, int number);
};

class FormErrorHandler : public ErrorReporter {
public:
    QList<FormErrorClass> classes;  // first match wins
    FormErrorClass other;           // every other number
    // Form hooks of the halt road.
    std::function<void()> clearCarrier;   // modem and no-data halts
    std::function<QString()> xmppErrorText;
    std::function<void()> unloadForm;     // runs the closing; may end the process
    // Every halt sets ProgramHalting first (the scheduler and the input
    // programs), so that their closing leaves the module's state row as it
    // was; the connector leaves it clear and still writes its dialers row.
    bool marksProgramHalting = false;
    void HandleError(const ZlError& error, const QString& procedureText) override;
    // The class a number falls in (for tests); `other` when none.
    const FormErrorClass& classOf(int number) const;

    // The connector's table (frmDial.errorsub).
    static QList<FormErrorClass> ConnectorClasses();
    // The scheduler's table (frmZLSched.errorsub), which the input programs
    // share: the database and file classes alone; modem, no-data and XMPP
    // numbers fall to `other` and halt at once.
    static QList<FormErrorClass> SchedulerClasses();
    // The COM-port input programs' table: the scheduler's classes and a
    // modem class (8000 to 8020) without a carrier step.
    static QList<FormErrorClass> ComInputClasses();
    static FormErrorClass OtherClass();
    static const QList<int>& RetriedDatabaseNumbers();
};
