#include "servers/mail/MailServerState.h"

MailServerState& MailState()
{
    static MailServerState state;
    return state;
}
