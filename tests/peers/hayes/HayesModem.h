// A Hayes (V.250) modem for the line tests' doubles: it reads command lines
// ("AT" ... CR) from the computer's side, answers them in words or digits,
// dials with scripted outcomes (CONNECT, BUSY, NO CARRIER, NO DIALTONE, NO
// ANSWER, ERROR or silence), answers a ringing line (ATA), leaves the data
// mode on "+++" framed by guard times or on a DTR drop, and hangs up on ATH.
// While online it passes the bytes to a far end of the caller's choosing.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct HayesOptions {
    // Init strings the modem takes; a line outside the list that holds more
    // than the basic commands (Z, H, E, V, A, O, L, M) is an ERROR. Empty
    // takes every line.
    std::vector<std::string> accept;
    // One outcome per dial command, the last repeats: connect, busy,
    // nocarrier, nodialtone, noanswer, error, silent.
    std::vector<std::string> dial{"connect"};
    std::string connectText = "CONNECT 1200";
    long guardMs = 1000;  // S12: silence before and after "+++"
    bool echo = false;    // E1 at reset
    bool numeric = false; // V0 at reset: result codes as digits ("0" CR)
    // A dial's result comes this long after its command (the time the modem
    // takes to dial and to hear the line), checked by tick().
    long dialMs = 0;
};

// The other side of the call: a terminal, a centre or nothing.
class HayesFarEnd {
public:
    virtual ~HayesFarEnd() = default;
    // The call is up (dialled number, or empty when answered); false refuses
    // it (the modem reports NO CARRIER).
    virtual bool callStarted(const std::string& number) = 0;
    // After the CONNECT went to the computer.
    virtual void connected() {}
    virtual void fromModem(const std::string& bytes) = 0;
    virtual void callEnded() = 0;
};

class HayesModem {
public:
    using Output = std::function<void(const std::string&)>;
    // kind: "rx" (bytes as they came, hex), "command", "reply", "state", "data".
    using Journal = std::function<void(const std::string& kind, const std::string& text)>;

    HayesModem(HayesOptions options, Output toComputer, Journal journal, HayesFarEnd* far);

    // Bytes from the computer at time nowMs (any monotonic milliseconds).
    void fromComputer(const std::string& bytes, long long nowMs);
    // Ends a pending escape once its trailing guard time passed, and gives
    // a dial's result once its dialling time passed.
    void tick(long long nowMs);
    // When tick() has something to do next; -1 when nothing is pending.
    long long nextDeadline() const;
    // Bytes from the far end: to the computer while online, else dropped.
    void fromFar(const std::string& bytes);
    // The far end ended the call; announce sends NO CARRIER.
    void farHungUp(bool announce = true);
    // DTR dropped (&D2): the call ends and the modem is in command mode.
    void dtrDropped();
    // An incoming call: RING; ATA answers it, or S0=n after the n-th ring.
    void ring();

    bool online() const { return online_; }
    bool inCall() const { return inCall_; }
    // Escaped to command mode with the call still up (ATO resumes it).
    bool escaped() const { return inCall_ && !online_; }

private:
    HayesOptions opt_;
    Output out_;
    Journal journal_;
    HayesFarEnd* far_;
    bool online_ = false, inCall_ = false, ringing_ = false;
    bool echo_ = false, verbose_ = true;
    std::string line_;
    size_t dialCount_ = 0;
    long long lastByteMs_ = -1;  // last byte from the computer while online
    int pluses_ = 0;
    int rings_ = 0, autoAnswerRings_ = 0;  // S0: answer after that many rings
    long long escapeAt_ = -1;
    long long nowMs_ = 0;
    long long dialAt_ = -1;  // a dial in progress gives its result then
    std::string dialling_;

    size_t commandBytes(const std::string& bytes);  // how many it used
    void dataBytes(const std::string& bytes, long long nowMs);
    void commandLine(std::string line);
    void runCommands(const std::string& body);
    void result(int code, const std::string& words);
    void dialCommand(const std::string& dialString);
    void dialResult(const std::string& dialString);
    void goOnline(const std::string& number);
    void endCall(bool announce);
    bool acceptedInit(const std::string& upperLine) const;
    void reset();
};
