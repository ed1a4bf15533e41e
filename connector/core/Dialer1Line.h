// Connector 1 shares its modem line with dial-up networking: while that is coordinated a serial
// run of connector 1 does not start with the line in use, and marks it in use
// (control.dialer1_in_use) for its own duration. Dialer1Line is that rule as a guard: the mark
// goes back on every way out, the halt's too, and the form's copy follows each write. A failing
// write goes to the guard's procedure handler like any other statement of the run.
#pragma once

class frmDial;

class Dialer1Line {
public:
    // Takes the line for connector 1 (other connectors: nothing is read or
    // written). Refused() tells that dial-up networking holds it.
    Dialer1Line(frmDial& form, const char* procedure);
    ~Dialer1Line();
    Dialer1Line(const Dialer1Line&) = delete;
    Dialer1Line& operator=(const Dialer1Line&) = delete;

    bool Refused() const { return refused_; }

    // The closing's release of a line a run still held when the program ends.
    static void ReleaseAtClose(frmDial& form);

private:
    frmDial& f_;
    const char* procedure_;
    bool held_ = false;
    bool refused_ = false;
};
