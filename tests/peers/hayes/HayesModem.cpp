#include "HayesModem.h"

#include <cctype>

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper((unsigned char)c));
    return s;
}

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// V.250 result codes: number and words.
enum : int { kOk = 0, kConnect = 1, kRing = 2, kNoCarrier = 3, kError = 4, kNoDialtone = 6, kBusy = 7, kNoAnswer = 8 };

}  // namespace

HayesModem::HayesModem(HayesOptions options, Output toComputer, Journal journal, HayesFarEnd* far)
    : opt_(std::move(options)), out_(std::move(toComputer)), journal_(std::move(journal)), far_(far)
{
    echo_ = opt_.echo;
}

void HayesModem::fromComputer(const std::string& bytes, long long nowMs)
{
    nowMs_ = nowMs;
    if (bytes.empty())
        return;
    journal_("rx", hex(bytes));
    if (online_) {
        dataBytes(bytes, nowMs);
        return;
    }
    const size_t used = commandBytes(bytes);
    // What followed a connecting command line is the call's first data.
    if (used < bytes.size())
        dataBytes(bytes.substr(used), nowMs);
}

size_t HayesModem::commandBytes(const std::string& bytes)
{
    if (echo_)
        out_(bytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            std::string line;
            line.swap(line_);
            commandLine(line);
            if (online_)
                return i + 1;
        } else if (c == 8) {
            if (!line_.empty())
                line_.pop_back();
        } else {
            line_ += c;
        }
    }
    return bytes.size();
}

// "+++" counts only with the guard time of silence before the first plus and
// after the last, and with the pluses closer together than the guard time:
// a "+++" inside a stream of data is data.
void HayesModem::dataBytes(const std::string& bytes, long long nowMs)
{
    for (char c : bytes) {
        const long long gap = lastByteMs_ < 0 ? opt_.guardMs : nowMs - lastByteMs_;
        if (c == '+' && ((pluses_ == 0 && gap >= opt_.guardMs) || (pluses_ > 0 && pluses_ < 3 && gap < opt_.guardMs)))
            ++pluses_;
        else
            pluses_ = 0;
        escapeAt_ = pluses_ == 3 ? nowMs + opt_.guardMs : -1;
        lastByteMs_ = nowMs;
    }
    journal_("data", hex(bytes));
    if (far_)
        far_->fromModem(bytes);
}

void HayesModem::tick(long long nowMs)
{
    nowMs_ = nowMs;
    if (dialAt_ >= 0 && nowMs >= dialAt_) {
        dialAt_ = -1;
        dialResult(dialling_);
    }
    if (escapeAt_ < 0 || nowMs < escapeAt_ || !online_)
        return;
    escapeAt_ = -1;
    pluses_ = 0;
    online_ = false;
    journal_("state", "escape");
    result(kOk, "OK");
}

long long HayesModem::nextDeadline() const
{
    if (escapeAt_ < 0 || (dialAt_ >= 0 && dialAt_ < escapeAt_))
        return dialAt_;
    return escapeAt_;
}

void HayesModem::fromFar(const std::string& bytes)
{
    if (online_)
        out_(bytes);
    else
        journal_("state", "far bytes dropped: " + hex(bytes));
}

void HayesModem::farHungUp(bool announce)
{
    if (!inCall_)
        return;
    journal_("state", "far hang-up");
    inCall_ = false;
    online_ = false;
    escapeAt_ = -1;
    if (announce)
        result(kNoCarrier, "NO CARRIER");
}

void HayesModem::dtrDropped()
{
    journal_("state", "dtr drop");
    line_.clear();
    if (inCall_)
        endCall(true);
}

void HayesModem::ring()
{
    if (inCall_)
        return;
    ringing_ = true;
    ++rings_;
    journal_("state", "ring");
    result(kRing, "RING");
    if (autoAnswerRings_ > 0 && rings_ >= autoAnswerRings_) {
        ringing_ = false;
        goOnline(std::string());
    }
}

void HayesModem::commandLine(std::string line)
{
    // Characters before "AT" (line feeds, blanks, noise) are not a command.
    while (!line.empty() && (line[0] == '\n' || line[0] == ' '))
        line.erase(0, 1);
    journal_("command", line);
    if (dialAt_ >= 0 && !line.empty()) {
        // A command line while dialling aborts the call, as a key would.
        dialAt_ = -1;
        journal_("state", "dial aborted");
    }
    const std::string u = upper(line);
    if (u.rfind("AT", 0) != 0)
        return;
    if (!acceptedInit(u)) {
        result(kError, "ERROR");
        return;
    }
    runCommands(line.substr(2));
}

bool HayesModem::acceptedInit(const std::string& u) const
{
    if (opt_.accept.empty() || u.rfind("ATD", 0) == 0)
        return true;
    for (const std::string& a : opt_.accept)
        if (upper(a) == u)
            return true;
    for (size_t i = 2; i < u.size(); ++i) {
        const char c = u[i];
        if (!std::isdigit((unsigned char)c) && std::string("ZHEVAOLM ").find(c) == std::string::npos)
            return false;
    }
    return true;
}

// The commands of one line in order; D takes the rest of the line.
void HayesModem::runCommands(const std::string& body)
{
    for (size_t i = 0; i < body.size();) {
        const char c = char(std::toupper((unsigned char)body[i++]));
        auto number = [&] {
            int n = 0;
            while (i < body.size() && std::isdigit((unsigned char)body[i]))
                n = n * 10 + (body[i++] - '0');
            return n;
        };
        switch (c) {
        case ' ':
            break;
        case 'D':
            dialCommand(body.substr(i));
            return;
        case 'A':
            if (!ringing_) {
                result(kNoCarrier, "NO CARRIER");
                return;
            }
            ringing_ = false;
            goOnline(std::string());
            return;
        case 'O':
            number();
            if (!inCall_) {
                result(kNoCarrier, "NO CARRIER");
                return;
            }
            online_ = true;
            lastByteMs_ = -1;
            result(kConnect, opt_.connectText);
            return;
        case 'H':
            number();
            if (inCall_)
                endCall(false);
            break;
        case 'Z':
            number();
            reset();
            break;
        case 'E':
            echo_ = number() != 0;
            break;
        case 'V':
            verbose_ = number() != 0;
            break;
        case 'S': {
            // Registers: S0 (rings before answering) is kept, the rest taken.
            const int reg = number();
            if (i < body.size() && body[i] == '=') {
                ++i;
                const int value = number();
                if (reg == 0)
                    autoAnswerRings_ = value;
            } else if (i < body.size() && body[i] == '?') {
                ++i;
            }
            break;
        }
        case '&':
        case '+':
        case '%':
        case '\\':
            // Extended settings: taken, not modelled.
            while (i < body.size() && !std::isalpha((unsigned char)body[i]) && body[i] != '&')
                ++i;
            if (i < body.size())
                ++i;
            while (i < body.size() && (std::isdigit((unsigned char)body[i]) || body[i] == '=' || body[i] == ',' ||
                                       body[i] == '?'))
                ++i;
            break;
        default:
            number();
            break;
        }
    }
    result(kOk, "OK");
}

void HayesModem::dialCommand(const std::string& dialString)
{
    if (opt_.dialMs > 0) {
        journal_("state", "dialling " + dialString);
        dialling_ = dialString;
        dialAt_ = nowMs_ + opt_.dialMs;
        return;
    }
    dialResult(dialString);
}

void HayesModem::dialResult(const std::string& dialString)
{
    std::string number = dialString;
    if (!number.empty() && (std::toupper((unsigned char)number[0]) == 'T' || std::toupper((unsigned char)number[0]) == 'P'))
        number.erase(0, 1);
    const std::string& outcome = opt_.dial.empty() ? std::string("connect")
                                                   : opt_.dial[std::min(dialCount_, opt_.dial.size() - 1)];
    ++dialCount_;
    journal_("state", "dial " + dialString + " " + outcome);
    if (outcome == "busy")
        result(kBusy, "BUSY");
    else if (outcome == "nocarrier")
        result(kNoCarrier, "NO CARRIER");
    else if (outcome == "nodialtone")
        result(kNoDialtone, "NO DIALTONE");
    else if (outcome == "noanswer")
        result(kNoAnswer, "NO ANSWER");
    else if (outcome == "error")
        result(kError, "ERROR");
    else if (outcome == "silent")
        return;
    else if (!number.empty() && number.back() == ';')
        result(kOk, "OK");  // a voice call: the modem stays in command mode
    else
        goOnline(number);
}

void HayesModem::goOnline(const std::string& number)
{
    if (far_ && !far_->callStarted(number)) {
        result(kNoCarrier, "NO CARRIER");
        return;
    }
    inCall_ = true;
    online_ = true;
    rings_ = 0;
    lastByteMs_ = -1;
    pluses_ = 0;
    escapeAt_ = -1;
    journal_("state", "online");
    result(kConnect, opt_.connectText);
    if (far_)
        far_->connected();
}

void HayesModem::endCall(bool announce)
{
    inCall_ = false;
    online_ = false;
    escapeAt_ = -1;
    journal_("state", "hang-up");
    if (far_)
        far_->callEnded();
    if (announce)
        result(kNoCarrier, "NO CARRIER");
}

void HayesModem::reset()
{
    if (inCall_)
        endCall(false);
    ringing_ = false;
    rings_ = 0;
    autoAnswerRings_ = 0;
    echo_ = opt_.echo;
    verbose_ = !opt_.numeric;
}

void HayesModem::result(int code, const std::string& words)
{
    journal_("reply", verbose_ ? words : std::to_string(code == kConnect ? 1 : code));
    if (verbose_)
        out_("\r\n" + words + "\r\n");
    else
        out_(std::to_string(code) + "\r");
}
