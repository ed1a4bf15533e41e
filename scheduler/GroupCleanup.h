// Group membership and recipient names kept consistent at every start:
// cleanup_groups deletes the groups rows whose member is no longer a user,
// then one surplus copy of every (group, user) pair stored more than once;
// check_full_names gives an empty full name its own key. Both trap their own
// errors, go on with the next statement and report nothing.
#pragma once

class DBObject;

namespace zlsched {

void cleanup_groups(DBObject& SchedDb);
void check_full_names(DBObject& SchedDb);

}  // namespace zlsched
