#include "declaration/access_table.h"

namespace declaration {

AccessTable::AccessTable(ManifestMap manifests, ResolvedGrants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}
AccessTable::AccessTable(AccessTable&&) noexcept = default;
AccessTable& AccessTable::operator=(AccessTable&&) noexcept = default;

std::optional<std::vector<CommandGrant>> AccessTable::admit(std::string_view, std::string_view,
                                                            std::string_view,
                                                            const CallerOrigin&) const {
    return std::nullopt;
}
Scope AccessTable::command_scope_for(const std::vector<CommandGrant>&) const { return {}; }
Scope AccessTable::global_scope_for(std::string_view) const { return {}; }

}  // namespace declaration
