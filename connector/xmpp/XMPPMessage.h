// The connector's one chat message object: its type (1, chat) is set once
// by the form, its text before every packet. Nothing fails here; the client
// that sends it reports the outcome.
#pragma once

#include <QString>

class XMPPMessage {
public:
    enum MessageTypesEnum { MsgNormal = 0, MsgChat = 1 };
    int Type = MsgChat;
    QString Text;
};
