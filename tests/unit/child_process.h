// Starting copies of the running test program as child processes, for tests of several
// processes on one table. A child runs the same executable with the arguments given; the
// program's main recognises them and does the child's work instead of the tests.
#ifndef TESTS_UNIT_CHILD_PROCESS_H
#define TESTS_UNIT_CHILD_PROCESS_H

#include <string>
#include <vector>

namespace cbtest {

// Starts one child per argument list (all at once), waits for every one and returns their exit
// codes in order; -1 for a child that could not be started or did not exit normally.
std::vector<int> RunChildren(const std::vector<std::vector<std::string>>& args);

} // namespace cbtest

#endif
