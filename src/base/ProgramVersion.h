#pragma once

#include <string>

namespace sentrovel {

// The program's one version, set in one place, the project's version in CMakeLists.txt, which the
// package takes too: the caption, the About box, --version and the pages' footer show it ("1.0.43").
extern const char* const programVersion;

// The central server's commands carry the version in the form they always had, the minor and
// patch numbers padded to two and three digits ("1.00.043"): the central server may read it so.
std::string centralServerVersionText();

} // namespace sentrovel
