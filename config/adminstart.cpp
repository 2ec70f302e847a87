/*
 * Builds a run's context: registers the Databases, Configuration and alias-class units in that
 * order, initialises them, hands them to the context and routes engine questions.
 */
#include "config/adminstart.h"

#include "config/configunit.h"
#include "databases/databasesunit.h"
#include "framework/startup.h"

std::unique_ptr<TAdminContext> StartAdministrator(TUserInterface &ui)
{
    auto context = std::make_unique<TAdminContext>(ui);
    auto units = std::make_unique<TUnitList>();
    AddDatabasesUnit(*units);
    AddConfigUnit(*units);
    AddAliasClassesUnit(*units);
    units->Initialize();
    context->Adopt(std::move(units));
    context->RouteInputRequests();
    return context;
}
