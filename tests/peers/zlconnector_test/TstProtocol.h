// The test protocol "tst" of the connector's test build: a delivery run of
// the core engine whose wire is a journal file. carriers.phone_number names
// the journal; carriers.modem_settings holds words (blanks or commas):
// "accept" (default), "fail", "permanent", "noconnect", "delay" (1 s before
// each transmission, events running) or "delay=<ms>". Every transmission
// appends one line "<message_id>|<connector>|<recipient id>|<outcome>|<text>"
// (CR and LF of the text as \r and \n) with one write, so that connectors
// sharing a journal never mix their lines. A journal that cannot be opened
// fails the message.
#pragma once
#include "connector/core/DeliveryRun.h"

namespace TstProtocol {

struct Options {
    DeliveryRun::Transmit outcome = DeliveryRun::Transmit::Accepted;
    bool noConnect = false;
    int delayMs = 0;
};
Options ParseOptions(const QString& modemSettings);

// Registers the delivery procedure under the code "tst".
void Register();
void SendTst(frmDial& form);

}  // namespace TstProtocol
