// The options of the next send, which the options window fills and the send
// action consumes (its three flags are cleared after every completed send),
// and the shown values the options window offers again.
#pragma once

#include <QDateTime>

namespace zlc {

struct SendOptionsRecord {
    bool SendTimeSet = false;  // = SendAtTime
    QDateTime SendTime;
    bool RepeatSet = false;
    double RepeatInterval = 0;  // seconds
    QDateTime RepeatStop;
    bool OptionsApplied = false;
    QDateTime ShownSendTime;
    QDateTime ShownRepeatStop;
    qint32 ShownRepeatInterval = 0;
};

inline SendOptionsRecord SendOptions;

}  // namespace zlc
