/*
 * Finds the administrator's forms for a context. When the context's user interface also implements
 * TAdminForms, that interface serves the forms; otherwise a shared do-nothing implementation
 * answers each one cancelled.
 */
#include "config/adminforms.h"

#include "framework/context.h"
#include "framework/userinterface.h"

namespace {

// Shows nothing; holds no state, so one serves every context.
class TNoAdminForms : public TAdminForms {
public:
    std::optional<TSaveOptionAnswer> SaveOptions(const TSaveOptionRequest &) override
    {
        return std::nullopt;
    }
    void VersionInfo(const TVersionInfoRequest &) override {}
    std::optional<TNewOdbcDriverAnswer> NewOdbcDriver(const TNewOdbcDriverRequest &) override
    {
        return std::nullopt;
    }
    std::optional<QString> NewAlias(const TNewAliasRequest &) override { return std::nullopt; }
};

}  // namespace

TAdminForms &AdminForms(const TZaVContext &context)
{
    // A cross-cast that succeeds only when the object behind UI() also derives from TAdminForms.
    if (auto *forms = dynamic_cast<TAdminForms *>(&context.UI()))
        return *forms;
    static TNoAdminForms none;
    return none;
}
