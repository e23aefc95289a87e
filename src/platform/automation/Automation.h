// The automation runtime in one include: result codes, ids, strings, variants, arrays,
// dispatch, member tables, connection points and error information.
#pragma once

#include "platform/automation/Boundary.h"
#include "platform/automation/Bstr.h"
#include "platform/automation/ConnectionPoint.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/automation/Guid.h"
#include "platform/automation/HResult.h"
#include "platform/automation/MemberTable.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Unknown.h"
#include "platform/automation/Variant.h"
