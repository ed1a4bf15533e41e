// A GSM modem in SMS text mode as ITU-T V.250 and 3GPP TS 27.005 / 27.007 define it, without I/O:
// bytes go in with their arrival time and answers come out when due, so a test drives it in
// virtual time and the gsmsim program over a pty, TCP or stdio. Power-on state E1, V1, +CMGF=0. A
// profile sets the commands it refuses or knows, how a submission is answered, whether status
// reports follow and its inbox. Every command line and text entry is kept in the journal.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>
#include <algorithm>

class GsmModel {
public:
    struct Profile {
        std::vector<std::string> refuse;   // commands answered ERROR ("CMGF", "CMGS", ...)
        std::vector<std::string> support;  // optional forms it knows ("WSCL", "MMMGS", "MMMGD", "SMSM2M", "SMS")
        // Answers to the submissions in turn, the last one repeating:
        // "ok", "cms:<n>", "error", "silent", "delay:<ms>".
        std::vector<std::string> submit{"ok"};
        bool statusReports = false;  // +CDS after a submission when +CNMI asked for it
        bool echo = true;
        bool verbose = true;
        int cmgf = 0;
        // A modem without PDU mode: text mode from power-on, +CMGF=0 refused.
        bool textOnly = false;
        // Parses "--refuse a,b", "--support a,b", "--submit x,y", "--cds",
        // "--echo 0", "--verbose 0", "--cmgf 1", "--text-only"; unknown
        // arguments are left.
        static Profile FromArgs(std::vector<std::string>& args);
    };
    struct Sms {
        int index = 0;
        std::string status = "REC UNREAD";
        std::string sender;
        std::string stamp = "26/12/19,10:00:00+00";
        std::string text;
    };

    GsmModel() : GsmModel(Profile()) {}
    explicit GsmModel(Profile profile);

    void input(const std::string& bytes, int64_t nowMs);
    // The answers due at nowMs (in order).
    std::string output(int64_t nowMs);
    // When the next answer falls due; -1 when none waits.
    int64_t nextDueMs() const;

    // A received SMS stored in the next free index; returns it.
    int addSms(const std::string& sender, const std::string& text);
    const std::map<int, Sms>& inbox() const { return inbox_; }

    // "cmd <line>" for every command line, "text <entry>" for every text
    // entry ended by SUB, "cancel <entry>" for one ended by ESC; control
    // characters written as <n>.
    std::vector<std::string> journal;
    int submissions = 0;
    // The destinations and texts of the SMS it sent.
    std::vector<std::pair<std::string, std::string>> sent;

    static std::string Printable(const std::string& bytes);

private:
    Profile p_;
    bool echo_, verbose_;
    int cmgf_;
    bool cdsWanted_ = false;
    bool csdh_ = false;  // +CSDH=1: text mode headers with their parameters
    std::string line_;
    bool inEntry_ = false;
    std::string entryCommand_, entryNumber_, entry_;
    std::deque<std::pair<int64_t, std::string>> out_;
    std::map<int, Sms> inbox_;
    int nextRef_ = 1;
    int64_t now_ = 0;

    void say(const std::string& bytes, int64_t delayMs = 0);
    void result(bool ok);
    void info(const std::string& text);
    void cmsError(int code);
    bool refused(const std::string& name) const;
    bool supported(const std::string& name) const;
    void commandLine(const std::string& line);
    // false: the line is done (an error was given or an entry began).
    bool extended(const std::string& name, char kind, const std::string& args, bool& answered);
    void submit(const std::string& number, const std::string& text);
    void list(const std::string& args);
    void read(const std::string& args);
    static std::string addressType(const std::string& number);
    void remove(const std::string& args);
};

// ---- Implementation (header-only: the peer program and the tests share it) ----

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

inline std::vector<std::string> GsmSplit(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

inline std::string GsmUpper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline std::string GsmUnquote(const std::string& s)
{
    std::string t = s;
    while (!t.empty() && t.front() == ' ')
        t.erase(0, 1);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        return t.substr(1, t.size() - 2);
    return t;
}

inline GsmModel::Profile GsmModel::Profile::FromArgs(std::vector<std::string>& args)
{
    Profile p;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--refuse" && hasValue) {
            for (const std::string& n : GsmSplit(args[++i], ','))
                p.refuse.push_back(GsmUpper(n));
        } else if (a == "--support" && hasValue) {
            for (const std::string& n : GsmSplit(args[++i], ','))
                p.support.push_back(GsmUpper(n));
        } else if (a == "--submit" && hasValue) {
            p.submit = GsmSplit(args[++i], ',');
        } else if (a == "--cds") {
            p.statusReports = true;
        } else if (a == "--text-only") {
            p.textOnly = true;
            p.cmgf = 1;
        } else if (a == "--echo" && hasValue) {
            p.echo = args[++i] != "0";
        } else if (a == "--verbose" && hasValue) {
            p.verbose = args[++i] != "0";
        } else if (a == "--cmgf" && hasValue) {
            p.cmgf = std::atoi(args[++i].c_str());
        } else {
            rest.push_back(a);
        }
    }
    args = rest;
    return p;
}

inline GsmModel::GsmModel(Profile profile)
    : p_(std::move(profile)), echo_(p_.echo), verbose_(p_.verbose), cmgf_(p_.cmgf)
{
}

inline std::string GsmModel::Printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 32 || c >= 127) {
            out += '<' + std::to_string(int(c)) + '>';
        } else {
            out += char(c);
        }
    }
    return out;
}

inline void GsmModel::say(const std::string& bytes, int64_t delayMs)
{
    // Answers keep their order: a delayed one holds back what follows it.
    int64_t due = now_ + delayMs;
    if (!out_.empty())
        due = std::max(due, out_.back().first);
    out_.push_back({due, bytes});
}

inline std::string GsmModel::output(int64_t nowMs)
{
    std::string out;
    while (!out_.empty() && out_.front().first <= nowMs) {
        out += out_.front().second;
        out_.pop_front();
    }
    return out;
}

inline int64_t GsmModel::nextDueMs() const { return out_.empty() ? -1 : out_.front().first; }

inline void GsmModel::result(bool ok)
{
    // V.250 5.7: verbose results are framed by CR LF, numeric ones end in CR.
    if (verbose_)
        say(ok ? "\r\nOK\r\n" : "\r\nERROR\r\n");
    else
        say(ok ? "0\r" : "4\r");
}

inline void GsmModel::info(const std::string& text) { say(verbose_ ? "\r\n" + text + "\r\n" : text + "\r\n"); }

inline void GsmModel::cmsError(int code)
{
    say(verbose_ ? "\r\n+CMS ERROR: " + std::to_string(code) + "\r\n" : "+CMS ERROR: " + std::to_string(code) + "\r\n");
}

inline bool GsmModel::refused(const std::string& name) const
{
    return std::find(p_.refuse.begin(), p_.refuse.end(), name) != p_.refuse.end();
}

inline bool GsmModel::supported(const std::string& name) const
{
    return std::find(p_.support.begin(), p_.support.end(), name) != p_.support.end();
}

inline int GsmModel::addSms(const std::string& sender, const std::string& text)
{
    int index = 1;
    while (inbox_.count(index))
        ++index;
    Sms s;
    s.index = index;
    s.sender = sender;
    s.text = text;
    inbox_[index] = s;
    return index;
}

inline void GsmModel::input(const std::string& bytes, int64_t nowMs)
{
    now_ = nowMs;
    for (char c : bytes) {
        if (inEntry_) {
            // 27.005 3.5.1: text until Ctrl-Z sends, ESC cancels; the modem
            // echoes the text and prompts again after each CR.
            if (c == 26) {
                inEntry_ = false;
                journal.push_back("text " + Printable(entry_));
                if (echo_)
                    say(std::string(1, c));
                submit(entryNumber_, entry_);
            } else if (c == 27) {
                inEntry_ = false;
                journal.push_back("cancel " + Printable(entry_));
            } else if (c == '\r') {
                entry_ += '\n';
                say(echo_ ? "\r\n> " : "\r\n> ");
            } else {
                entry_ += c;
                if (echo_)
                    say(std::string(1, c));
            }
            continue;
        }
        if (echo_)
            say(std::string(1, c));
        if (c == '\r') {
            const std::string l = line_;
            line_.clear();
            commandLine(l);
        } else if (c == 8) {
            if (!line_.empty())
                line_.pop_back();
        } else if (c != '\n') {
            line_ += c;
        }
    }
}

inline void GsmModel::commandLine(const std::string& raw)
{
    journal.push_back("cmd " + Printable(raw));
    // V.250 5.2.1: everything before the "AT" prefix is ignored.
    const std::string upper = GsmUpper(raw);
    if (supported("SMS") && upper.rfind("SMS ", 0) == 0) {
        // The command form of a modem console: sms <number> '<text>'.
        const size_t q1 = raw.find('\''), q2 = raw.rfind('\'');
        if (q1 == std::string::npos || q2 <= q1) {
            say("\r\nERROR\r\n");
            return;
        }
        std::string number = raw.substr(4, q1 - 4);
        while (!number.empty() && number.back() == ' ')
            number.pop_back();
        sent.push_back({number, raw.substr(q1 + 1, q2 - q1 - 1)});
        ++submissions;
        say("\r\nSMS message sent\r\n");
        return;
    }
    const size_t at = upper.find("AT");
    if (at == std::string::npos)
        return;  // no command: nothing is answered
    std::string body = raw.substr(at + 2);
    size_t pos = 0;
    bool answered = false;
    while (pos < body.size()) {
        const char c = char(std::toupper(static_cast<unsigned char>(body[pos])));
        if (c == ' ' || c == ';') {
            ++pos;
            continue;
        }
        if (c == '+' || c == '*') {
            size_t end = pos + 1;
            while (end < body.size() && std::isalnum(static_cast<unsigned char>(body[end])))
                ++end;
            const std::string name = GsmUpper(body.substr(pos + 1, end - pos - 1));
            char kind = 0;  // 0 action, '=' set, '?' read, 't' test
            std::string args;
            if (end < body.size() && body[end] == '=') {
                if (end + 1 < body.size() && body[end + 1] == '?') {
                    kind = 't';
                    end += 2;
                } else {
                    kind = '=';
                    size_t a = end + 1;
                    bool quoted = false;
                    while (a < body.size() && (quoted || body[a] != ';')) {
                        if (body[a] == '"')
                            quoted = !quoted;
                        ++a;
                    }
                    args = body.substr(end + 1, a - end - 1);
                    end = a;
                }
            } else if (end < body.size() && body[end] == '?') {
                kind = '?';
                ++end;
            }
            if (!extended(name, kind, args, answered))
                return;
            pos = end;
            continue;
        }
        // Basic commands: a letter (or & and a letter) and an optional number.
        std::string name(1, c);
        ++pos;
        if (c == '&' && pos < body.size())
            name += char(std::toupper(static_cast<unsigned char>(body[pos++])));
        int value = 0;
        while (pos < body.size() && std::isdigit(static_cast<unsigned char>(body[pos])))
            value = value * 10 + (body[pos++] - '0');
        if (name == "E") {
            echo_ = value != 0;
        } else if (name == "V") {
            verbose_ = value != 0;
        } else if (name == "Z" || name == "&F") {
            echo_ = p_.echo;
            verbose_ = p_.verbose;
            cmgf_ = p_.cmgf;
            csdh_ = false;
        } else if (name == "H" || name == "Q" || name == "&W" || name == "&C" || name == "&D") {
        } else if (name == "I") {
            info("GSMSIM");
        } else {
            result(false);
            return;
        }
    }
    if (!answered)
        result(true);
}

inline bool GsmModel::extended(const std::string& name, char kind, const std::string& args, bool&)
{
    const auto err = [this] {
        result(false);
        return false;
    };
    if (refused(name))
        return err();
    if (name == "CMGF") {
        if (kind == '=') {
            if (args != "1" && (args != "0" || p_.textOnly))
                return err();
            cmgf_ = args == "1";
        } else if (kind == '?') {
            info("+CMGF: " + std::to_string(cmgf_));
        } else if (kind == 't') {
            info(p_.textOnly ? "+CMGF: (1)" : "+CMGF: (0,1)");
        }
        return true;
    }
    if (name == "WSCL") {
        if (!supported("WSCL"))
            return err();
        if (kind == '=')
            cmgf_ = 1;
        return true;
    }
    if (name == "CMGS" || name == "MMMGS") {
        if (name == "MMMGS" && !supported("MMMGS"))
            return err();
        if (kind != '=')
            return err();
        if (cmgf_ != 1) {
            // PDU mode wants a length, not a quoted number.
            cmsError(304);
            return false;
        }
        entryCommand_ = name;
        entryNumber_ = GsmUnquote(GsmSplit(args, ',')[0]);
        entry_.clear();
        inEntry_ = true;
        say("\r\n> ");
        return false;
    }
    if (name == "SMSM2M") {
        if (!supported("SMSM2M") || kind != '=')
            return err();
        const std::string inner = GsmUnquote(args);
        const size_t blank = inner.find(' ');
        journal.push_back("text " + Printable(blank == std::string::npos ? std::string() : inner.substr(blank + 1)));
        submit(inner.substr(0, blank), blank == std::string::npos ? std::string() : inner.substr(blank + 1));
        return false;
    }
    if (name == "CSDH") {
        if (kind == '=')
            csdh_ = GsmUnquote(args) == "1";
        else if (kind == '?')
            info(std::string("+CSDH: ") + (csdh_ ? "1" : "0"));
        else if (kind == 't')
            info("+CSDH: (0,1)");
        return true;
    }
    if (name == "CNMI") {
        if (kind == '=') {
            const std::vector<std::string> a = GsmSplit(args, ',');
            cdsWanted_ = a.size() >= 4 && GsmUnquote(a[3]) == "1";
        } else if (kind == '?') {
            info("+CNMI: 0,0,0," + std::string(cdsWanted_ ? "1" : "0") + ",0");
        }
        return true;
    }
    if (name == "CMGL") {
        if (cmgf_ != 1)
            return err();
        list(args);
        return false;
    }
    if (name == "CMGR") {
        if (cmgf_ != 1 || kind != '=')
            return err();
        read(args);
        return false;
    }
    if (name == "CMGD" || name == "MMMGD") {
        if (name == "MMMGD" && !supported("MMMGD"))
            return err();
        if (kind == 't') {
            info("+" + name + ": (1-30),(0-4)");
            return true;
        }
        if (kind != '=')
            return err();
        remove(args);
        return true;
    }
    if (name == "CPMS") {
        // 27.005 3.2.2: the test form lists the memories, the read form
        // names them with their use, the set form gives the use only.
        const std::string n = std::to_string(inbox_.size());
        if (kind == 't')
            info("+CPMS: (\"SM\"),(\"SM\"),(\"SM\")");
        else if (kind == '?')
            info("+CPMS: \"SM\"," + n + ",30,\"SM\"," + n + ",30,\"SM\"," + n + ",30");
        else
            info("+CPMS: " + n + ",30," + n + ",30," + n + ",30");
        return true;
    }
    if (name == "CSCS") {
        if (kind == '?')
            info("+CSCS: \"GSM\"");
        else if (kind == 't')
            info("+CSCS: (\"GSM\",\"IRA\")");
        return true;
    }
    if (kind == '=' || kind == 't') {
        // Settings this modem takes without a change of its behaviour.
        static const char* const accepted[] = {"CMEE", "CSMP", "CSCA", "CPMS", "CREG", "CLIP", "CSMS", "CGREG", "CFUN"};
        for (const char* a : accepted)
            if (name == a)
                return true;
        return err();
    }
    static const std::map<std::string, std::string> facts = {
        {"CGMI", "GSMSIM"},         {"CGMM", "GSMSIM TEXT"},          {"CGMR", "1.0"},
        {"CGSN", "490154203237518"}, {"CIMI", "310150123456789"},      {"CSQ", "+CSQ: 20,99"},
        {"CPIN", "+CPIN: READY"},    {"CREG", "+CREG: 0,1"},           {"CSCA", "+CSCA: \"+15550000\",145"},
        {"CMEE", "+CMEE: 1"},        {"GMI", "GSMSIM"},                {"GMM", "GSMSIM TEXT"},
        {"GMR", "1.0"},              {"GSN", "490154203237518"},       {"CSMS", "+CSMS: 0,1,1,1"},
        {"COPS", "+COPS: 0,0,\"SIM NET\""}, {"CBC", "+CBC: 0,80"},     {"CLIP", "+CLIP: 0,1"},
        {"CFUN", "+CFUN: 1"},
    };
    const auto f = facts.find(name);
    if (f == facts.end())
        return err();
    info(f->second);
    return true;
}

inline void GsmModel::submit(const std::string& number, const std::string& text)
{
    const std::string how =
        p_.submit.empty() ? "ok" : p_.submit[std::min<size_t>(size_t(submissions), p_.submit.size() - 1)];
    ++submissions;
    int64_t delay = 0;
    if (how.rfind("delay:", 0) == 0)
        delay = std::atoll(how.c_str() + 6);
    if (how == "silent")
        return;
    if (how == "error") {
        result(false);
        return;
    }
    if (how.rfind("cms:", 0) == 0) {
        say("\r\n+CMS ERROR: " + how.substr(4) + "\r\n", delay);
        return;
    }
    sent.push_back({number, text});
    const int ref = nextRef_++;
    say("\r\n+CMGS: " + std::to_string(ref) + "\r\n", delay);
    result(true);
    if (p_.statusReports && cdsWanted_)
        say("\r\n+CDS: 6," + std::to_string(ref) + ",\"" + number + "\",145,\"26/12/19,10:00:00+00\",\"26/12/19,10:00:05+00\",0\r\n",
             500);
}

inline void GsmModel::list(const std::string& args)
{
    const std::string want = GsmUpper(GsmUnquote(args));
    // 27.005 3.4.2: text mode takes the status as text; "4" is ALL in PDU
    // mode and taken as ALL here too.
    bool first = true;
    for (auto& kv : inbox_) {
        Sms& s = kv.second;
        const bool take = want.empty() || want == "ALL" || want == "4" || want == s.status ||
                          (want == "0" && s.status == "REC UNREAD") || (want == "1" && s.status == "REC READ");
        if (!take)
            continue;
        // 27.005 3.4.2: one information text, each entry a header line and
        // its data, CR LF after each.
        // With +CSDH=1 the header adds the address type and the length.
        say((first ? "\r\n+CMGL: " : "+CMGL: ") + std::to_string(s.index) + ",\"" + s.status + "\",\"" + s.sender +
             "\",,\"" + s.stamp + "\"" + (csdh_ ? "," + addressType(s.sender) + "," + std::to_string(s.text.size()) : "") +
             "\r\n" + s.text + "\r\n");
        first = false;
        if (s.status == "REC UNREAD")
            s.status = "REC READ";
    }
    result(true);
}

// 27.005: 145 for an international number, 129 otherwise.
inline std::string GsmModel::addressType(const std::string& number)
{
    return !number.empty() && number[0] == '+' ? "145" : "129";
}

inline void GsmModel::read(const std::string& args)
{
    const int index = std::atoi(GsmUnquote(args).c_str());
    auto it = inbox_.find(index);
    if (it == inbox_.end()) {
        cmsError(321);
        return;
    }
    Sms& s = it->second;
    // With +CSDH=1: address type, first octet, protocol id, coding, the
    // service centre and its type, and the length.
    say("\r\n+CMGR: \"" + s.status + "\",\"" + s.sender + "\",,\"" + s.stamp + "\"" +
        (csdh_ ? "," + addressType(s.sender) + ",4,0,0,\"+15550000\",145," + std::to_string(s.text.size()) : "") +
        "\r\n" + s.text + "\r\n");
    s.status = "REC READ";
    result(true);
}

inline void GsmModel::remove(const std::string& args)
{
    const std::vector<std::string> a = GsmSplit(args, ',');
    const int index = std::atoi(a[0].c_str());
    const int flag = a.size() > 1 ? std::atoi(a[1].c_str()) : 0;
    if (flag == 4) {
        inbox_.clear();
        return;
    }
    if (flag == 1) {
        for (auto it = inbox_.begin(); it != inbox_.end();)
            it = it->second.status == "REC READ" ? inbox_.erase(it) : std::next(it);
        return;
    }
    inbox_.erase(index);
}
