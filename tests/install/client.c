/* A C client of the installed engine: built with pkg-config's flags, it starts the engine and
 * ends it again. */
#include <stdio.h>
#include <velko.h>

int main(void)
{
    const DBIResult before = DbiExit();
    const DBIResult init = DbiInitFn(DBI_INTERFACE_VERSION, NULL);
    const DBIResult exit = DbiExit();
    printf("DbiExit before DbiInitFn: 0x%04x; DbiInitFn: 0x%04x; DbiExit: 0x%04x\n",
           (unsigned)before, (unsigned)init, (unsigned)exit);
    return before == DBIERR_NOTINITIALIZED && init == DBIERR_NONE && exit == DBIERR_NONE ? 0 : 1;
}
