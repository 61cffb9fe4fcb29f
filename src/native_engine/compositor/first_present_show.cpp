#include "native_engine/compositor/first_present_show.h"

namespace qiro::compositor {

void FirstPresentShow::after_present() {
  if (first_present_done_) return;
  first_present_done_ = true;
  if (window_) (void)window_->show_async();
}

}  // namespace qiro::compositor
