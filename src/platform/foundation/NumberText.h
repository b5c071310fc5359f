#pragma once

#include <string>

namespace platform::foundation {

// A number as "%f" of the C locale writes it (six decimals, a "."), whatever
// locale the process runs in; "0.000000" for what cannot be written.
std::string sixDecimalText(double value);

}  // namespace platform::foundation
