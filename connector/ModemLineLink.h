// The modem line as the core's LineLink, for the protocols that talk through
// that interface: text goes on the line as Windows-1252 bytes, WaitFor sets
// the non-empty slots as triggers and waits on the modem line, and the
// buffer is carried across in both directions. Failures show in the results
// (false, -1), never raised.
#pragma once

#include "connector/LineLink.h"

class ModemLine;

class ModemLineLink : public LineLink {
public:
    explicit ModemLineLink(ModemLine& line);
    bool Open() override;
    bool IsOpen() const override;
    bool Send(const QString& text) override;
    int WaitFor(const Triggers& triggers, int timeoutMs) override;
    void Close() override;

private:
    ModemLine& line_;
};
