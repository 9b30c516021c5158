/*
 * Supplies the jobs RunBatch uses by default.
 */
#include "convert/AseToXm.h"
#include "convert/BatchRun.h"
#include "convert/XmToAse.h"

namespace meshferry {

// Order must match Directions(): RunBatch picks jobs by row.
TBatchJobs DefaultJobs() { return TBatchJobs{&ConvertXmToAse, &ConvertAseToXm}; }

}  // namespace meshferry
