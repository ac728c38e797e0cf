/*
 * Runs the declaration build and turns its panic into a written report plus an error value.
 */
#include "declaration/declaration_thread.h"

#include <iostream>

#include "declaration/panic.h"

namespace declaration {

std::expected<Declaration, std::string> declaration_thread_main(
    const std::function<Declaration()>& build, std::ostream& err) {
    // Only DeclarationPanic is caught; any other exception leaves this function.
    try {
        return build();
    } catch (const DeclarationPanic& panic) {
        write_panic_report(err, kDeclarationThreadName, panic);
        return std::unexpected(std::string(panic.what()));
    }
}

std::expected<Declaration, std::string> declaration_thread_main(AssetTableDescriptor assets) {
    // The lambda holds its own copy of the descriptor.
    return declaration_thread_main([assets] { return build_declaration(assets); }, std::cerr);
}

}  // namespace declaration
