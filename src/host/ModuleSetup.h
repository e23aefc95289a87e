// First start of an installed (or freshly built) program: the deliverable modules found
// beside it register themselves into the user's registry unless their classes are
// registered already with a module that exists. GUI or main thread, before any creation.
#pragma once

#include <string>
#include <vector>

namespace kym {

// The folders searched for modules: <program>/../lib/kymoris and <program>/../lib.
std::vector<std::string> moduleFolders();

// Registers each known module found in `folders` whose ProgID does not resolve to an
// existing module file; returns one line per module registered or refused.
std::vector<std::string> registerMissingModules(const std::vector<std::string>& folders);

} // namespace kym
