// The common module of the shared library: one namespace, mdlZLCommon, split
// over one header per concern. Include this to reach all of it; each unit
// reports failures as its own header says.
#pragma once

#include "shared/mdlZLCommonDates.h"
#include "shared/mdlZLCommonNet.h"
#include "shared/mdlZLCommonScramble.h"
#include "shared/mdlZLCommonBase64.h"
#include "shared/mdlZLCommonText.h"
#include "shared/mdlZLCommonFiles.h"
#include "shared/mdlZLCommonProcess.h"
#include "shared/mdlZLCommonFilter.h"
#include "shared/mdlZLCommonRegional.h"
#include "shared/mdlZLCommonPattern.h"
#include "shared/mdlZLCommonFilterProgram.h"
#include "shared/mdlZLCommonSystem.h"
