// SPDX-License-Identifier: BSD-3-Clause
/* heap_in_use: bytes the C heap has in use (malloc's own count), for leak tests. */
#include <malloc.h>

#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nlhs;
  (void)nrhs;
  (void)prhs;
  plhs[0] = mxCreateDoubleScalar((double)mallinfo2().uordblks);
}
