// How a recognition dialog's font button offers the character size.
#pragma once

namespace quillarc {

enum class FontSizeChoice {
  kFree,      // the size list is offered and the size chosen becomes the font's height
  kHidden,    // the text size is locked elsewhere: no size list
  kDisabled,  // the size list is shown but cannot be changed; the height stays
};

}  // namespace quillarc
