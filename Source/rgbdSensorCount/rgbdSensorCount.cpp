// SPDX-License-Identifier: BSD-3-Clause
// rgbdSensorCount: counts the attached sensors without opening one.
//   n = rgbdSensorCount()
// A short-lived OpenNI context of its own enumerates the production trees of image (colour)
// generators; each tree is one sensor. Every failure counts as 0, and any arguments are ignored.
//
// The OpenNI C interface is used on purpose: the wrapper classes would register a shutdown callback
// into this plug-in's code, and nothing of this call may stay behind in OpenNI once it returns.
#include <XnOpenNI.h>

#include <memory>

#include "host/host.hpp"

using namespace rgbd;

namespace {

struct ContextRelease {
  void operator()(XnContext* context) const { xnContextRelease(context); }
};
struct ListFree {
  void operator()(XnNodeInfoList* list) const { xnNodeInfoListFree(list); }
};

int count_image_trees() {
  XnContext* raw_context = nullptr;
  if (xnInit(&raw_context) != XN_STATUS_OK) return 0;
  const std::unique_ptr<XnContext, ContextRelease> context(raw_context);

  XnNodeInfoList* raw_list = nullptr;
  if (xnEnumerateProductionTrees(context.get(), XN_NODE_TYPE_IMAGE, nullptr, &raw_list, nullptr) != XN_STATUS_OK) {
    return 0;
  }
  // Declared after the context, so the list is freed before the context is released.
  const std::unique_ptr<XnNodeInfoList, ListFree> list(raw_list);

  int count = 0;
  for (XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list.get()); xnNodeInfoListIteratorIsValid(it);
       it = xnNodeInfoListGetNext(it)) {
    ++count;
  }
  return count;
}

}  // namespace

RGBD_PLUGIN(rgbdSensorCount) {
  call.require_outputs(1);
  const int count = count_image_trees();
  call.set_output(0, host::scalar(count));  // assigned also when no output was asked for
}
