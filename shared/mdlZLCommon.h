// The common module of the shared library: one namespace, mdlZLCommon, split
// over one header per concern. Include this to reach all of it; each unit
// reports failures as its own header says.
#pragma once

#include "shared/text/mdlZLCommonDates.h"
#include "shared/net/mdlZLCommonNet.h"
#include "shared/text/mdlZLCommonScramble.h"
#include "shared/text/mdlZLCommonBase64.h"
#include "shared/text/mdlZLCommonText.h"
#include "shared/files/mdlZLCommonFiles.h"
#include "shared/process/mdlZLCommonProcess.h"
#include "shared/process/mdlZLCommonFilter.h"
#include "shared/text/mdlZLCommonRegional.h"
#include "shared/text/mdlZLCommonPattern.h"
#include "shared/process/mdlZLCommonFilterProgram.h"
#include "shared/process/mdlZLCommonSystem.h"
