// The block that takes a database of version 800 (or 9.x) to 1000: the
// column widenings, the script-driven conversion with the new settings and
// the lower-cased keys, and the message PIN widening that runs at every
// start of a current database. A widening that fails is reported like a
// failed script statement and gives false; a fatal failure of the
// conversion is raised as a ZlError.
#pragma once

class DBObject;

namespace mdlZLAdmin {

bool widen_user_id(DBObject& db);
bool widen_carrier_login(DBObject& db);
bool widen_carrier_phone_number(DBObject& db);
bool widen_settings_paths(DBObject& db);
bool widen_dialer_carrier(DBObject& db);
bool widen_preset_msg_file(DBObject& db);
bool convert800to1000(DBObject& db);
// Never fails: a change the engine refuses leaves the column as it was.
bool widen_message_pin(DBObject& db);

}  // namespace mdlZLAdmin
