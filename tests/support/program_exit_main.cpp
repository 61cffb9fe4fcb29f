// The test main of a program that runs the engine's detached threads on the
// real GL libraries. It ends as the program does (app/startup/run.cpp), with
// std::_Exit: an engine thread may still be finishing when the tests are
// done, and the GL libraries' exit-time clean-up would race its own
// thread-exit clean-up (a double free seen under load).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);
}
