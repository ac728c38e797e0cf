#pragma once
// The body of the declaration thread: builds the declaration, or reports the build's panic.
#include <expected>
#include <functional>
#include <iosfwd>
#include <string>

#include "declaration/declaration.h"

namespace declaration {

// The name the start-up gives the declaration thread; the panic report names it.
inline constexpr const char* kDeclarationThreadName = "declaration";

// On a panic the standard report ("thread '<name>' panicked at <file>:<line>:" and the message)
// goes to `err`, and the result holds the panic's message.
std::expected<Declaration, std::string> declaration_thread_main(AssetTableDescriptor assets);
std::expected<Declaration, std::string> declaration_thread_main(
    const std::function<Declaration()>& build, std::ostream& err);

}  // namespace declaration
