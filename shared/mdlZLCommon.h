// The common module of every program: files, waits, texts, dates, network
// helpers and the filter block, one namespace split by concern over several
// headers. Include this one to reach all of them.
#pragma once

#include "shared/mdlZLCommonProcess.h"
