// An owning handle for a kit image: the image is freed (rastFreeImage) when the handle goes
// out of scope or is reset, on every path out of the code that made it.
//
//   rastkit::OwnedImage copy(rastCopyImage(image));
//   if (!copy) return error;          // nothing to free
//   rastOrImage(target, copy.get(), 0);
//   return 0;                         // copy freed here
//
// It is std::unique_ptr, so get() lends the image to kit calls, release() hands it to an
// owner outside (a slot, a call that consumes it), and reset() frees it early.
#pragma once

#include <memory>

#include "rastkit/rastkit.h"

namespace rastkit {

struct ImageFree {
  void operator()(rastImage image) const noexcept { rastFreeImage(image); }
};

using OwnedImage = std::unique_ptr<TPicture, ImageFree>;

}  // namespace rastkit
