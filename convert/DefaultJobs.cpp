#include "convert/BatchRun.h"
#include "convert/XmToAse.h"

namespace meshferry {

TBatchJobs DefaultJobs() { return TBatchJobs{&ConvertXmToAse, nullptr}; }

}  // namespace meshferry
