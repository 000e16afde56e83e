// SPDX-License-Identifier: BSD-3-Clause
/* openni_xml_cycle(path): OpenNI's own cost of an XML open, for the soak's baseline: initialise a
 * context from the file, release the script node that holds the file's nodes, release the context. */
#include <XnOpenNI.h>

#include "mex.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  (void)nlhs;
  (void)plhs;
  char path[1024];
  if (nrhs != 1 || mxGetString(prhs[0], path, sizeof path) != 0) {
    mexErrMsgIdAndTxt("rgbd:invalidArgument", "takes the path of an OpenNI XML file.");
  }
  XnContext* context = NULL;
  XnNodeHandle script = NULL;
  if (xnInitFromXmlFileEx(path, &context, NULL, &script) != XN_STATUS_OK) {
    mexErrMsgIdAndTxt("rgbd:openFailed", "OpenNI could not initialise from %s.", path);
  }
  xnProductionNodeRelease(script);
  xnContextRelease(context);
}
