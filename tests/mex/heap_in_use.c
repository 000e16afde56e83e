// SPDX-License-Identifier: BSD-3-Clause
/* heap_in_use: bytes the C heap has in use (malloc's own count), for leak tests.
   heap_in_use("mapped") adds the blocks malloc mapped from the system on their own (large ones):
   every byte allocated and not yet freed, whatever the heap keeps cached of what was freed. */
#include <malloc.h>

#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nlhs;
  const struct mallinfo2 info = mallinfo2();
  const int mapped = nrhs > 0 && mxIsChar(prhs[0]);
  plhs[0] = mxCreateDoubleScalar((double)(info.uordblks + (mapped ? info.hblkhd : 0)));
}
