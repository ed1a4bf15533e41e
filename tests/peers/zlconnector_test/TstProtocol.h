// The test protocol "tst" of the connector's test build: a delivery run whose wire is a journal
// file (carriers.phone_number). carriers.modem_settings holds words: "accept" (default), "fail",
// "permanent", "noconnect", "delay" (1 s before each transmission) or "delay=<ms>", and the run
// variances "shortnouser" (missingRecipientMsgLine), "passpin" (carrierPassPinAsPagerId) and
// "quietfailover" (failoverLinesToMessageLog false). Each
// transmission appends "<message_id>|<connector>|<recipient id>|<outcome>|<text>" (CR, LF as \r,
// \n) in one write, so connectors sharing a journal never mix lines; no journal fails the message.
#pragma once
#include "connector/core/DeliveryRun.h"

namespace TstProtocol {

struct Options {
    DeliveryRun::Transmit outcome = DeliveryRun::Transmit::Accepted;
    bool noConnect = false;
    int delayMs = 0;
    bool shortNoUser = false;
    bool passPin = false;
    bool quietFailover = false;
};
Options ParseOptions(const QString& modemSettings);

// Registers the delivery procedure under the code "tst".
void Register();
void SendTst(frmDial& form);

}  // namespace TstProtocol
