// Puts the routing unit behind the scheduler form's routing hooks: the
// form's tick then calls the real routing pass, connector assignment and
// key aging, with the form's settings copies, clock, connection, list of
// recent transactions, rotation counter and desktop-client log line. The
// hooks own the unit; nothing here fails.
#pragma once

class frmZLSched;

// Installs RoutingPass, AssignmentPass and TransLifePass on the form.
void AttachRouting(frmZLSched& form);
