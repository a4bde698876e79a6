#pragma once

#include "shell/Export.h"
#include "widgets/framework/UIPlugin.h"  // quorvane::EModuleCommand, the module ids

#include "widgets/framework/PageSupport.h"  // ISwitchCallBack, ScopeTimer
