#ifndef VRILLANE_ROWNAME_H
#define VRILLANE_ROWNAME_H

#include <string>

// Names each row of a table of cases by its name field, as the last
// argument of INSTANTIATE_TEST_SUITE_P.
inline constexpr auto rowName = [](const auto &info) { return std::string(info.param.name); };

#endif
