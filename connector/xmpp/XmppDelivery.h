// The XMPP carriers' entry: RegisterProtocols puts SendXMPP ("xmp") in the
// dispatch. The run and the form's client live in this folder; nothing here
// fails on its own.
#pragma once

namespace XmppDelivery {

void RegisterProtocols();

}  // namespace XmppDelivery
