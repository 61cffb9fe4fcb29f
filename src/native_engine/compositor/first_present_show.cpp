/*
 * Posts the window's show on the first call and ignores later ones.
 */
#include "native_engine/compositor/first_present_show.h"

namespace qiro::compositor {

void FirstPresentShow::show_once() {
  if (shown_) return;
  shown_ = true;
  if (window_) (void)window_->show_async();
}

}  // namespace qiro::compositor
