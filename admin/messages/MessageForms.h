// The one call that makes the message windows and the web page editor known
// to the settings tree by their form names, for the node actions and the
// dispatch to open. A name a test registered first is left alone.
#pragma once

namespace zladmin {

void RegisterMessageForms();

}  // namespace zladmin
