/*
 * Asks for the window to be shown after the first present; exchange returns the old flag, so later
 * calls do nothing.
 */
#include "lib/windows/first_present_show.h"

namespace qiro::windows {

void FirstPresentShow::after_present() {
  if (first_present_done_.exchange(true)) return;
  if (window_) (void)window_->show_async();
}

}  // namespace qiro::windows
